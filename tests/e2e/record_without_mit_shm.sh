#!/usr/bin/env bash
# On an X server without MIT-SHM the program still records (through the X
# connection) and says so once on stderr.
#   record_without_mit_shm.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X without MIT-SHM, with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3/without-mit-shm
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/recording.gif"
rm -f "$gif"

grep -q 'MIT-SHM' <<<"$(xdpyinfo -queryExtensions)" && fail "the test's X server has MIT-SHM"
"$TOOLS/patternwindow" 1500 800 200 150 700 &
pids+=($!)
start_program
click_hide_checkbox
click_start_button
answer_dither_question Escape
sleep 3
click_stop_button
save_as "$gif"
check_recording "$gif"
close_program
echo "stderr of the program:"
sed 's/^/    /' "$OUT/program.log"
[ "$(grep -c 'MIT-SHM' "$OUT/program.log")" = 1 ] || fail "MIT-SHM's absence is not said exactly once"
echo "PASS: recorded without MIT-SHM and said so once"
