#!/usr/bin/env bash
# The main window's close button clicked while the save dialog is open: the
# close waits for the dialog (the window is not closed under it), the
# dialog still saves the recording, and the same click then ends the program.
#   close_during_save_dialog.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3/close-during-save-dialog
rm -rf "$OUT"
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
export XDG_DATA_HOME=$OUT/data
recovered="$XDG_DATA_HOME/Ostrel Gif Maker/recovered"
gif="$OUT/saved after the close.gif"

# click_close_button : the close button at the right end of the main
# window's title bar, drawn by the window manager.
click_close_button() {
  local x y w h top
  read -r x y w h < <(geometry_of "$main_window")
  top=$(xprop -id "$main_window" _NET_FRAME_EXTENTS | sed 's/.*= //' | cut -d, -f3)
  xdotool mousemove --sync $((x + w - 11)) $((y - top / 2)) click 1
}

"$TOOLS/patternwindow" 1500 800 200 150 300 &
pids+=($!)
start_program
record_shown 3
dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"
xdotool windowmove "$dialog" 0 0  # the dialog opens over the main window's title bar
sleep 0.5
click_close_button
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "the program ended with the save dialog open"
xwininfo -id "$dialog" | grep -q IsViewable || fail "the save dialog went with the close"
[ -n "$(ls -A "$recovered" 2>/dev/null)" ] || fail "no recording file in $recovered while the dialog is open"

submit_path "$dialog" "$gif"
for _ in $(seq 300); do [ -s "$gif" ] && break; sleep 0.1; done
check_recording "$gif"
sleep 0.5
click_close_button
timeout 20 tail --pid="$program_pid" -f /dev/null || fail "the close button does not end the program after the dialog"
status=0
wait "$program_pid" || status=$?
[ "$status" = 0 ] || fail "exit code $status"
echo "PASS: the close waited for the save dialog; the recording was saved; the program then closed"
