#!/usr/bin/env bash
# The corner markers as a user meets them: after 确定 with 提示 ticked four
# translucent brackets stand around the chosen area; clicks beside a bracket
# and anywhere on their invisible host reach the windows below; dragging the
# top-left bracket moves its neighbours and the area (the next recording has
# the new size), also during a recording (later frames show the new place,
# the animation keeps its size); unticking 提示 removes them.
#   markers.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM and a compositor)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

near() { [ $(($1 - $2)) -le 4 ] && [ $(($2 - $1)) -le 4 ]; }

# click_hint : a click on 提示 once the main window has stopped moving (it is
# centred again after a recording, in two steps).
click_hint() {
  local before="" now
  for _ in $(seq 20); do now=$(client_origin); [ "$now" = "$before" ] && break; before=$now; sleep 0.3; done
  click_client $((4 + 5 + 12)) $((3 + 94 + 12))
}

start_program
click_hide_checkbox  # the main window stays up while recording

echo "--- 确定 with 提示 ticked: four markers around the area"
enter_area_mode
drag 300 300 700 600
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1
wait_main_window_shown
expect_markers "291 291" "667 291" "667 567" "291 567"

echo "--- the invisible host lets clicks through: 提示 below it, unticked and ticked again"
host=$(wait_program_window 374 236) || fail "no marker host"
read -r hx hy _ _ < <(geometry_of "$host")
read -r ox oy < <(client_origin)
hint_x=$((ox + 21)) hint_y=$((oy + 109))
[ "$hint_x" -gt "$hx" ] && [ "$hint_x" -lt $((hx + 374)) ] && [ "$hint_y" -gt "$hy" ] && [ "$hint_y" -lt $((hy + 236)) ] ||
  fail "提示 at $hint_x $hint_y does not lie under the host at $hx $hy"
click_hint
for _ in $(seq 50); do [ -z "$(marker_windows)" ] && break; sleep 0.1; done
[ -z "$(marker_windows)" ] || fail "a click on 提示 under the host did not untick it"
click_hint
expect_markers "291 291" "667 291" "667 567" "291 567"

echo "--- translucent: a bracket pixel is the blend of green at 150/255 with the desktop"
sleep 0.5
read -r r g b < <(screen_pixel 700 600)          # the bottom-right bracket
read -r br bg bb < <(screen_pixel 712 600)       # the desktop beside it
echo "bracket $r $g $b over $br $bg $bb"
near "$r" $(((0 * 150 + br * 105 + 127) / 255)) && near "$g" $(((255 * 150 + bg * 105 + 127) / 255)) &&
  near "$b" $(((0 * 150 + bb * 105 + 127) / 255)) || fail "the bracket is not green at 150/255 over the desktop"

echo "--- a click beside the bracket, inside the marker's square, reaches the window below"
xterm -geometry 40x10+250+250 -T below-marker &
pids+=($!)
terminal=$(wait_window '^below-marker$' 30) || fail "xterm did not appear"
read -r xx xy _ _ < <(geometry_of "$terminal")
[ "$xx" -lt 300 ] && [ "$xy" -lt 300 ] || fail "xterm at $xx $xy does not lie under the top-left marker's square"
xdotool windowactivate --sync "$main_window"
xdotool mousemove --sync 320 320 click 1         # the top-left square's white part
for _ in $(seq 30); do [ "$(xdotool getactivewindow)" = "$terminal" ] && break; sleep 0.1; done
[ "$(xdotool getactivewindow)" = "$terminal" ] || fail "the click beside the bracket did not reach xterm"
sleep 0.3
read -r r g b < <(screen_pixel 293 293)
[ "$g" -gt 150 ] && [ "$r" -lt 150 ] || fail "xterm, raised by the click, covers the marker: $r $g $b"
xdotool windowmove "$terminal" 1300 700

echo "--- dragging the top-left marker moves its neighbours and the area"
drag_slowly 295 295 195 245
expect_markers "191 241" "667 241" "667 567" "191 567"
record_seconds 2 "$OUT/after-drag.gif"
grep -qx 'screen 500 350' <<<"$("$TOOLS/gifdump" "$OUT/after-drag.gif")" ||
  fail "the next recording is $("$TOOLS/gifdump" "$OUT/after-drag.gif" | grep '^screen'), not 500x350"

echo "--- dragging during a recording moves what later frames show; the size stays"
"$TOOLS/patternwindow" 480 420 80 80 1000000 &   # a still red square
pids+=($!)
wait_window '^pattern$' 20 >/dev/null || fail "the pattern window did not appear"
sleep 0.5
rm -f "$OUT/moved.gif"
click_start_button
sleep 1.5
drag_slowly 195 245 395 245
expect_markers "391 241" "667 241" "667 567" "391 567"
sleep 2
click_stop_button
save_as "$OUT/moved.gif"
facts=$("$TOOLS/gifdump" "$OUT/moved.gif") || fail "giflib cannot decode the recording"
grep -qx 'screen 500 350' <<<"$facts" || fail "the animation changed size: $(grep '^screen' <<<"$facts")"
last=$(($(echo "$facts" | awk '/^frames /{print $2}') - 1))
# (120, 220) shows the screen at (320, 470) at first, at (520, 470), the red
# square, once the area starts at x 400.
first_colour=$("$TOOLS/gifdump" "$OUT/moved.gif" --pixel 0 120 220)
last_colour=$("$TOOLS/gifdump" "$OUT/moved.gif" --pixel "$last" 120 220)
echo "first frame $first_colour, last frame $last_colour"
[ "$first_colour" != "255 0 0" ] || fail "the first frame already shows the square"
[ "$last_colour" = "255 0 0" ] || fail "the last frame does not show the moved area: $last_colour"

echo "--- unticking 提示 removes all four"
click_hint
for _ in $(seq 50); do [ -z "$(marker_windows)" ] && break; sleep 0.1; done
[ -z "$(marker_windows)" ] || fail "markers left: $(marker_windows | tr '\n' ';')"

close_program
echo "PASS: markers show the area, let clicks through beside them and move it"
