#!/usr/bin/env bash
# Window pick mode: 选择区域, answer Yes, point at a window or a control; the
# red highlight covers exactly its rectangle, a press on the red border does
# nothing, a press on the picture takes it, and the next recording has its
# size and place.
#   window_pick.sh PROGRAM TOOLS_DIR OUTPUT_DIR xterm|gtk
# xterm: an xterm's rectangle with its window manager frame.
# gtk:   a button inside a GTK 3 program, found through the accessibility bus
#        (run inside a D-Bus session).
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3 TARGET=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

if [ "$TARGET" = xterm ]; then
  xterm -geometry 70x20+700+300 -T pick-target &
  pids+=($!)
  target=$(wait_window '^pick-target$' 30) || fail "xterm did not appear"
  sleep 0.5
  read -r cx cy cw ch < <(geometry_of "$target")
  # The frame the window manager put around it: left, right, top, bottom.
  read -r fl fr ft fb < <(xprop -id "$target" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  want_x=$((cx - fl)) want_y=$((cy - ft)) want_w=$((cw + fl + fr)) want_h=$((ch + ft + fb))
else
  gtk3-widget-factory &
  factory=$!
  pids+=($factory)
  wait_window 'widget-factory|Widget Factory' 30 >/dev/null || fail "gtk3-widget-factory did not appear"
  box=""
  for _ in $(seq 50); do box=$(/usr/bin/python3 "$TOOLS/atspi_button.py" "$factory" 2>/dev/null) && break; sleep 0.2; done
  [ -n "$box" ] || fail "the accessibility bus shows no button of gtk3-widget-factory"
  read -r want_x want_y want_w want_h <<<"$box"
fi
echo "target rectangle: $want_x $want_y ${want_w}x${want_h}"

start_program
click_hide_checkbox
click_select_area_button
xdotool mousemove --sync $((want_x + want_w / 2)) $((want_y + want_h / 2))
answer_mode_question yes
wait_main_window_hidden

frame=$(wait_program_window $((want_w + 4)) $((want_h + 4)) 20) || fail "no highlight of the target's size"
read -r hx hy _ _ < <(geometry_of "$frame")
[ "$hx $hy" = "$((want_x - 2)) $((want_y - 2))" ] || fail "highlight at $hx $hy, not 2 pixels around the target"

echo "--- a press on the red border does nothing"
xdotool mousemove --sync $((want_x - 1)) $((want_y + want_h / 2)) click 1
sleep 2.5
main_window_viewable && fail "a press on the border ended the pick"
xdotool mousemove --sync $((want_x + want_w / 2)) $((want_y + want_h / 2))
frame=$(wait_program_window $((want_w + 4)) $((want_h + 4)) 20) || fail "the highlight did not come back to the target"

echo "--- a press on the picture takes the target"
xdotool click 1
wait_main_window_shown
record_seconds 2 "$OUT/picked.gif"
facts=$("$TOOLS/gifdump" "$OUT/picked.gif") || fail "giflib cannot decode the recording"
grep -qx "screen $want_w $want_h" <<<"$facts" || fail "recorded $(grep '^screen' <<<"$facts"), not ${want_w}x${want_h}"
close_program
echo "PASS: the picked $TARGET's rectangle is recorded"
