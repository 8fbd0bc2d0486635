#!/usr/bin/env bash
# The whole road of a typical recording, as a user walks it: choose the area
# by dragging, see the markers around it, start with F2 from another
# program, drag a marker while recording (it stays above that program's
# window), stop with F3, save; the GIF holds the area at its first size.
#   typical_recording.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM and a compositor)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/typical.gif"
rm -f "$gif"

"$TOOLS/patternwindow" 600 400 200 150 300 &   # red, green, blue in turn
pids+=($!)
wait_window '^pattern$' 20 >/dev/null || fail "the pattern window did not appear"
xterm -geometry 60x15+1200+100 -T other-program &
pids+=($!)
terminal=$(wait_window '^other-program$' 30) || fail "xterm did not appear"
start_program

echo "--- 1, 2: choose the area around the pattern; the markers frame it"
enter_area_mode
drag 550 350 850 600
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1   # 确定
wait_main_window_shown
expect_markers "541 341" "817 341" "817 567" "541 567"

echo "--- 3: F2 in the other program starts; the main window goes"
press_keys "$terminal" F2
wait_main_window_hidden

echo "--- 4: the bottom-right marker dragged while recording, above the other program"
sleep 1
xdotool mousemove --sync 855 605 mousedown 1
sleep 0.2
for step in 1 2 3 4; do xdotool mousemove --sync $((855 + 12 * step)) $((605 + 12 * step)); sleep 0.2; done
xdotool mouseup 1
expect_markers "541 341" "865 341" "865 615" "541 615"
xdotool windowmove "$terminal" 820 250
xdotool windowactivate --sync "$terminal"
sleep 0.5
read -r xx xy xw xh < <(geometry_of "$terminal")
[ "$xx" -lt 903 ] && [ $((xx + xw)) -gt 903 ] && [ "$xy" -lt 345 ] && [ $((xy + xh)) -gt 345 ] ||
  fail "xterm at $xx $xy ${xw}x$xh does not cover the top-right marker"
read -r r g b < <(screen_pixel 903 345)   # the top-right bracket's arm
[ "$g" -gt 150 ] && [ "$r" -lt 150 ] || fail "the raised xterm covers the marker during the recording: $r $g $b"
sleep 1

echo "--- 5: F3 in the other program stops; save"
press_keys "$terminal" F3
save_as "$gif"
facts=$("$TOOLS/gifdump" "$gif") || fail "giflib cannot decode $gif"
head -n 4 <<<"$facts"
grep -qx 'screen 300 250' <<<"$facts" || fail "recorded $(grep '^screen' <<<"$facts"), not the 300x250 chosen"
grep -qx 'comment Ostrel屏幕录象' <<<"$facts" || fail "comment missing"
frames=$(echo "$facts" | awk '/^frames /{print $2}')
[ "$frames" -ge 3 ] || fail "only $frames frames"
seen=$(colours_at "$gif" 150 125)
[ "$(echo "$seen" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the pattern's colours are not in the recording: $(echo "$seen" | tr '\n' ';')"
expect_markers "541 341" "865 341" "865 615" "541 615"   # they stay after the save

close_program
echo "PASS: a typical recording from choosing the area to the saved file"
