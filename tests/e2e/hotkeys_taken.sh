#!/usr/bin/env bash
# Another program (xbindkeys) holds F2, or F2 and F3, when the program starts:
# one message box says so; F3, when free, still stops a recording the start
# button began, and the file is whole.
#   hotkeys_taken.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3/hotkeys-taken
rm -rf "$OUT"
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/message_boxes.sh"
title='^热键不可用$'
export XDG_DATA_HOME=$OUT/data

# hold_keys KEY... : xbindkeys grabs the keys (running "true" on a press).
hold_keys() {
  local rc="$OUT/xbindkeysrc-$*" key
  : >"$rc"
  for key in "$@"; do printf '"true"\n  %s\n' "$key" >>"$rc"; done
  xbindkeys -n -f "$rc" >"$OUT/xbindkeys.log" 2>&1 &
  holder=$!
  pids+=("$holder")
  sleep 1
  kill -0 "$holder" || fail "xbindkeys did not start: $(cat "$OUT/xbindkeys.log")"
}

# expect_one_box : the notice shows, is answered, and no second one follows.
expect_one_box() {
  local box
  box=$(wait_box "$title" "" 20) || fail "no message box about the taken keys"
  dismiss_box "$box"
  wait_box "$title" "" 2 >/dev/null && fail "the message box came a second time"
  return 0
}

"$TOOLS/patternwindow" 1500 800 200 150 300 &
pids+=($!)
wait_window '^pattern$' 30 >/dev/null || fail "the pattern window did not appear"
hold_keys F2
start_program
expect_one_box
click_hide_checkbox
click_start_button
answer_dither_question Escape
wait_first_frames
sleep 3
xdotool key F3
gif="$OUT/started with the button.gif"
save_as "$gif"
check_recording "$gif"
close_program
kill "$holder"

hold_keys F2 F3
start_program
expect_one_box
close_program
echo "PASS: taken hotkeys reported once; the free F3 still stops a recording"
