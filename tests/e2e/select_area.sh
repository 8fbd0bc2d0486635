#!/usr/bin/env bash
# Choosing the area as a user does: 选择区域, answer No, drag over the frozen
# screen, use the toolbar, then record. Every recording's GIF shows the
# chosen size and what was on the screen there. Runs with and without a
# compositing manager: without one the veil is drawn dimmed by the program.
#   select_area.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

# A framed window that changes colour every 400 ms, away from the main window.
"$TOOLS/patternwindow" 1500 800 200 150 400 framed &
pids+=($!)
wait_window '^pattern$' 20 >/dev/null || fail "the pattern window did not appear"
start_program
click_hide_checkbox  # the main window stays up (and out of the areas) while recording
read -r px py _ _ < <(geometry_of "$(wait_window '^pattern$')")
cx=$((px + 100)) cy=$((py + 75))  # the pattern's centre on the screen

is_pure() { [[ "$1" =~ ^(255\ 0\ 0|0\ 255\ 0|0\ 0\ 255)$ ]]; }
is_dimmed() {  # each channel 0 or about 255 * 175/255
  local r g b; read -r r g b <<<"$1"
  for c in $r $g $b; do [ "$c" -eq 0 ] || { [ "$c" -ge 165 ] && [ "$c" -le 185 ]; } || return 1; done
  [ $((r + g + b)) -gt 0 ]
}

echo "--- frozen screen under the veil"
enter_area_mode
first=$(screen_pixel "$cx" "$cy")
is_dimmed "$first" || fail "the pattern under the veil shows '$first', not a dimmed colour"
for _ in 1 2 3 4 5; do
  sleep 0.3
  [ "$(screen_pixel "$cx" "$cy")" = "$first" ] || fail "the frozen picture changed"
done

echo "--- drag from bottom-right to top-left, 确定"
drag $((px + 250)) $((py + 200)) $((px - 50)) $((py - 50))
shown=""
for _ in $(seq 30); do shown=$(screen_pixel "$cx" "$cy"); is_pure "$shown" && break; sleep 0.1; done
is_pure "$shown" || fail "inside the rubber band the picture is not clear: '$shown'"
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
[ "$tx $ty" = "$((px - 50)) $((py - 50))" ] || fail "toolbar at $tx $ty, not at the release point"
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1
wait_main_window_shown
no_program_window 1920 1080 || fail "the frozen screen is still up"
record_seconds 3 "$OUT/area-300x250.gif"
facts=$("$TOOLS/gifdump" "$OUT/area-300x250.gif") || fail "giflib cannot decode the recording"
grep -qx 'screen 300 250' <<<"$facts" || fail "recorded $(grep '^screen' <<<"$facts"), not 300x250"
seen=$(colours_at "$OUT/area-300x250.gif" 150 125)
[ "$(echo "$seen" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the pattern's colours are not where it was: $(echo "$seen" | tr '\n' ';')"

echo "--- the same rectangle dragged top-left to bottom-right, 取消, a new drag, 确定"
enter_area_mode
drag $((px - 50)) $((py - 50)) $((px + 250)) $((py + 200))
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 62 + 40)) $((ty + 16)) click 1   # 取消
for _ in $(seq 50); do no_program_window 188 32 && break; sleep 0.1; done
no_program_window 188 32 || fail "取消 left the toolbar up"
main_window_viewable && fail "取消 ended the area mode"
drag "$px" "$py" $((px + 100)) $((py + 80))
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the new drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1         # 确定
wait_main_window_shown
record_seconds 2 "$OUT/area-100x80.gif"
grep -qx 'screen 100 80' <<<"$("$TOOLS/gifdump" "$OUT/area-100x80.gif")" || fail "the new drag was not used"

echo "--- 退出 after two drags keeps the area"
enter_area_mode
drag 100 100 400 300
drag 500 500 900 800
toolbar=$(wait_program_window 188 32) || fail "no toolbar"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 124 + 40)) $((ty + 16)) click 1  # 退出
wait_main_window_shown
record_seconds 2 "$OUT/area-kept.gif"
grep -qx 'screen 100 80' <<<"$("$TOOLS/gifdump" "$OUT/area-kept.gif")" || fail "退出 changed the area"

echo "--- a selection made while recording moves what later frames show; the size stays"
rm -f "$OUT/moved.gif"
click_start_button
sleep 2
enter_area_mode
drag 700 200 900 400   # plain desktop, away from the pattern
toolbar=$(wait_program_window 188 32) || fail "no toolbar"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1
wait_main_window_shown
sleep 2
click_stop_button
save_as "$OUT/moved.gif"
facts=$("$TOOLS/gifdump" "$OUT/moved.gif")
grep -qx 'screen 100 80' <<<"$facts" || fail "the animation changed size: $(grep '^screen' <<<"$facts")"
last=$(($(echo "$facts" | awk '/^frames /{print $2}') - 1))
first_colour=$("$TOOLS/gifdump" "$OUT/moved.gif" --pixel 0 50 40)
last_colour=$("$TOOLS/gifdump" "$OUT/moved.gif" --pixel "$last" 50 40)
is_pure "$first_colour" || fail "the first frame does not show the pattern: $first_colour"
# The desktop there is plain (black, or grey under the compositor).
read -r r g b <<<"$last_colour"
[ "$r" = "$g" ] && [ "$g" = "$b" ] || fail "the last frame does not show the new area: $last_colour"

echo "--- a double-click empties the area: the next recording is the whole screen"
enter_area_mode
drag 200 200 600 500
xdotool mousemove --sync 700 600 click --repeat 2 --delay 80 1
wait_main_window_shown
rm -f "$OUT/area-whole.gif"
click_start_button
answer_dither_question Escape
sleep 2
click_stop_button
save_as "$OUT/area-whole.gif"
grep -qx 'screen 1920 1080' <<<"$("$TOOLS/gifdump" "$OUT/area-whole.gif")" || fail "a double-click did not empty the area"

close_program
echo "PASS: areas chosen by dragging are recorded exactly"
