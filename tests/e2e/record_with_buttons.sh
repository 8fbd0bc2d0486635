#!/usr/bin/env bash
# A whole recording as a user makes one with the buttons: start, answer the
# dithering question, let a known window change colour, stop, save, and read
# the file back with giflib.
#   record_with_buttons.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/buttons recording.gif"
rm -f "$gif"

"$TOOLS/patternwindow" 1500 800 200 150 700 &
pids+=($!)
start_program
click_hide_checkbox            # keep the main window on screen while recording
click_start_button
answer_dither_question Escape  # No: record without dithering
sleep 4
click_stop_button
save_as "$gif"
check_recording "$gif"
seen=$(colours_at "$gif" 1600 875)
echo "colours at the pattern window: $(echo "$seen" | tr '\n' ';')"
[ "$(echo "$seen" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the pattern window's changing colours are not in the frames"
close_program
echo "PASS: recorded with the buttons and saved a correct GIF"
