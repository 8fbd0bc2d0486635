#!/usr/bin/env bash
# The toolbar and the drag rules on a 1024 x 768 screen: a click without
# moving and a purely vertical drag show no toolbar, a purely horizontal one
# does; the toolbar sits at the release point unless it would run past the
# right or bottom edge. A press on the dimmed layer closes the toolbar.
#   selection_edges.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X, 1024x768, with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

start_program
click_select_area_button
answer_mode_question no
wait_main_window_hidden
wait_program_window 1024 768 20 >/dev/null || fail "the frozen screen did not appear"
sleep 1

no_toolbar_after() {  # no_toolbar_after WHAT
  sleep 1
  no_program_window 188 32 || fail "$1 showed the toolbar"
  main_window_viewable && fail "$1 ended the area mode"
  return 0
}
toolbar_at() {  # toolbar_at X Y WHAT
  local toolbar tx ty
  toolbar=$(wait_program_window 188 32 10) || fail "$3 showed no toolbar"
  sleep 0.3
  local count=0 w
  for w in $(program_windows); do read -r _ _ ww hh < <(geometry_of "$w"); [ "$ww $hh" = "188 32" ] && count=$((count + 1)); done
  [ "$count" = 1 ] || fail "$3: $count toolbars are shown"
  read -r tx ty _ _ < <(geometry_of "$toolbar")
  [ "$tx $ty" = "$1 $2" ] || fail "$3: toolbar at $tx $ty, not at $1 $2"
}

xdotool mousemove --sync 300 300 click 1
no_toolbar_after "a click without moving"
drag 400 200 400 500
no_toolbar_after "a vertical drag"
drag 200 400 500 400
toolbar_at 500 400 "a horizontal drag"
# Each new drag starts on the dimmed part: inside the last rectangle the
# layer is see-through, and a press there reaches the frozen picture.
drag 100 100 836 736
toolbar_at 836 736 "a release at (836, 736)"
drag 50 50 837 737
toolbar_at 649 705 "a release at (837, 737)"

# A press on the layer closes the toolbar; 退出 then ends the mode.
drag 20 20 300 300
toolbar=$(wait_program_window 188 32 10) || fail "no toolbar"
xdotool mousemove --sync $((300 + 124 + 40)) $((300 + 16)) click 1
wait_main_window_shown
close_program
echo "PASS: toolbar shown and placed as the drags ask"
