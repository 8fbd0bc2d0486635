#!/usr/bin/env bash
# Choosing the area through the Windows backend: 选择区域, the mode question
# answered No, the frozen screen under its translucent veil, a drag from
# bottom-right to top-left, the toolbar's 确定; the next recording has the
# dragged size and shows what was on the screen there.
#   select_area.sh EXE TOOLS_DIR WINTOOLS_DIR OUTPUT_DIR   (in the Wine session)
set -euo pipefail
EXE=$1 TOOLS=$2 WINTOOLS=$3 OUT=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

"$TOOLS/patternwindow" 1500 800 200 150 400 framed &
pids+=($!)
wait_window '^pattern$' 20 >/dev/null || fail "the pattern window did not appear"
start_program
click_hide_checkbox  # the main window stays up (and out of the area) while recording
read -r px py _ _ < <(geometry_of "$(wait_window '^pattern$')")
cx=$((px + 100)) cy=$((py + 75))

is_dimmed() {  # each channel 0 or about 255 * 175/255
  local r g b; read -r r g b <<<"$1"
  for c in $r $g $b; do [ "$c" -eq 0 ] || { [ "$c" -ge 165 ] && [ "$c" -le 185 ]; } || return 1; done
  [ $((r + g + b)) -gt 0 ]
}

echo "--- the frozen screen under the veil"
enter_area_mode
# Wine shows a window once its first picture is through: on a loaded
# machine that can take a few seconds. The veil the frozen screen owns
# stands above it, as on Windows: the still picture shows through it dimmed.
for _ in $(seq 50); do
  first=$(screen_pixel "$cx" "$cy")
  is_dimmed "$first" && break
  sleep 0.2
done
is_dimmed "$first" || fail "the pattern on the frozen screen shows '$first', not dimmed by the veil"
sleep 1
[ "$(screen_pixel "$cx" "$cy")" = "$first" ] || fail "the frozen picture changed"
veil_alpha=$(for w in $(xwininfo -root -tree | awk '/ 1920x1080\+/{print $1}'); do
  xprop -id "$w" _NET_WM_WINDOW_OPACITY 2>/dev/null; done | grep -o '= [0-9]*' | head -n 1)
[ "$veil_alpha" = "= $((0x50505050))" ] || fail "no full-screen window with the veil's opacity 80/255 ('$veil_alpha')"

echo "--- drag from bottom-right to top-left, 确定"
drag $((px + 250)) $((py + 200)) $((px - 50)) $((py - 50))
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
[ "$tx $ty" = "$((px - 50)) $((py - 50))" ] || fail "toolbar at $tx $ty, not at the release point"
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1
wait_main_window_shown
no_program_window 1920 1080 || fail "the frozen screen is still up"

record_seconds 3 "$OUT/area-300x250.gif"
facts=$("$TOOLS/gifdump" "$OUT/area-300x250.gif") || fail "giflib cannot decode the recording"
head -n 4 <<<"$facts"
grep -qx 'screen 300 250' <<<"$facts" || fail "recorded $(grep '^screen' <<<"$facts"), not 300x250"
seen=$(colours_at "$OUT/area-300x250.gif" 150 125)
[ "$(echo "$seen" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the pattern's colours are not where it was: $(echo "$seen" | tr '\n' ';')"

close_program
echo "PASS: the dragged area is recorded exactly"
