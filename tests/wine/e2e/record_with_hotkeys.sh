#!/usr/bin/env bash
# A whole recording with the hotkeys while another Windows program has the
# focus: F2 starts (the dithering question for the whole screen, answered
# No; the main window hides), a changing picture is recorded, F3 stops and
# the save dialog is answered. giflib reads back the recorded pixels, and
# the folder lands in the registry as SavePath with its final backslash.
#   record_with_hotkeys.sh EXE TOOLS_DIR WINTOOLS_DIR OUTPUT_DIR   (in the Wine session)
set -euo pipefail
EXE=$1 TOOLS=$2 WINTOOLS=$3 OUT=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/hotkey recording.gif"
rm -f "$gif"

# Red, green and blue in turn at a known place, above everything.
"$TOOLS/patternwindow" 100 100 300 200 600 &
pids+=($!)
start_program
# Another Windows program, Wine's own notepad (started by a loader that
# does not wait for it: it is ended by its window's process id).
LANG=$OSTREL_WINE_LANG wine notepad >/dev/null 2>&1 &
other=$(wait_window_of_class '^notepad\.exe$') || fail "notepad did not appear"
pids+=("$(xprop -id "$other" _NET_WM_PID | awk '{print $NF}')")

hotkey F2 "$other"
answer_dither_question n
wait_main_window_hidden
sleep 3
hotkey F3 "$other"
save_as "$gif"
check_recording "$gif"
seen=$(colours_at "$gif" 250 200)
[ "$(echo "$seen" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the pattern's changing colours are not in the frames: $(echo "$seen" | tr '\n' ';')"

wait_main_window_shown
saved=$(registry_save_path)
want="$(winepath -w "$OUT")\\"
[ "$saved" = "$want" ] || fail "SavePath is '$saved', not '$want'"

close_program
echo "PASS: F2 and F3 recorded from another Windows program; SavePath is '$saved'"
