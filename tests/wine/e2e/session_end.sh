#!/usr/bin/env bash
# The Windows session ends while a recording runs: Wine's wineboot sends
# every top-level window WM_QUERYENDSESSION and WM_ENDSESSION, as Windows
# does when the user signs out, and then ends the processes still there.
# The recording's file must be complete by then (giflib reads all of it),
# and the program ends with status 0, as after SIGTERM on Linux.
#   session_end.sh EXE TOOLS_DIR WINTOOLS_DIR OUTPUT_DIR   (in the Wine session)
set -euo pipefail
EXE=$1 TOOLS=$2 WINTOOLS=$3 OUT=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

recovered_files() {
  find "$WINEPREFIX"/drive_c/users/*/AppData/Local/"Ostrel Gif Maker"/recovered -maxdepth 1 -name '*.gif' 2>/dev/null
}

"$TOOLS/patternwindow" 1500 800 200 150 300 &
pids+=($!)
start_program
click_hide_checkbox
click_start_button
answer_dither_question n
for _ in $(seq 300); do [ -s "$(recovered_files | head -n 1)" ] && break; sleep 0.1; done
[ "$(recovered_files | wc -l)" = 1 ] || fail "no recording file while recording: $(recovered_files)"
# A few seconds of a changing picture: several frames, the last one open.
sleep 3

LANG=$OSTREL_WINE_LANG wineboot --end-session
timeout 30 tail --pid="$program_pid" -f /dev/null || fail "the program still runs after the session's end"
status=0
wait "$program_pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status, expected 0"

file=$(recovered_files)
[ "$(echo "$file" | wc -l)" = 1 ] || fail "expected one recording file, found: $file"
facts=$("$TOOLS/gifdump" "$file") || fail "giflib cannot decode $file: the recording was not completed"
frames=$(echo "$facts" | awk '/^frames /{print $2}')
[ "$frames" -ge 3 ] || fail "only $frames frames in $file"
grep -qx 'comment Ostrel屏幕录象' <<<"$facts" || fail "not our recording"
echo "PASS: the session's end left $file complete with $frames frames; status $status"
