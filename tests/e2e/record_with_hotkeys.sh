#!/usr/bin/env bash
# F2 and F3 work while another application has the focus, with NumLock on:
# F2 starts (the main window hides), F3 stops and opens the save dialog.
#   record_with_hotkeys.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/hotkey recording.gif"
rm -f "$gif"

"$TOOLS/patternwindow" 100 100 300 200 600 &
pids+=($!)
start_program
xterm -geometry 80x20+700+300 -T other-application &
pids+=($!)
terminal=$(wait_window '^other-application$' 30) || fail "xterm did not appear"
xdotool windowactivate --sync "$terminal"
xdotool key Num_Lock
xdotool key F2
answer_dither_question Escape
# The main window hides while recording (录制时隐藏 is ticked).
for _ in $(seq 100); do
  xwininfo -id "$main_window" | grep -q 'IsViewable' || break
  sleep 0.1
done
xwininfo -id "$main_window" | grep -q 'IsViewable' && fail "the main window did not hide"
sleep 3
xdotool windowactivate --sync "$terminal"
xdotool key F3
save_as "$gif"
check_recording "$gif"
xdotool key Num_Lock
close_program
echo "PASS: F2 and F3 recorded from another application"
