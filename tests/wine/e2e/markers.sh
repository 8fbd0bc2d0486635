#!/usr/bin/env bash
# The corner markers through the Windows backend: after 确定 with 提示 ticked
# four 42x42 markers stand around the area; dragging the top-left one moves
# its neighbours and the area, and the next recording has the new size.
#   markers.sh EXE TOOLS_DIR WINTOOLS_DIR OUTPUT_DIR   (in the Wine session)
set -euo pipefail
EXE=$1 TOOLS=$2 WINTOOLS=$3 OUT=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

start_program
click_hide_checkbox

echo "--- 确定 with 提示 ticked: four markers around the area"
enter_area_mode
drag 300 300 700 600
toolbar=$(wait_program_window 188 32) || fail "no toolbar after the drag"
read -r tx ty _ _ < <(geometry_of "$toolbar")
xdotool mousemove --sync $((tx + 20)) $((ty + 16)) click 1
wait_main_window_shown
expect_markers "291 291" "667 291" "667 567" "291 567"

echo "--- dragging the top-left marker moves its neighbours and the area"
drag_slowly 295 295 195 245
expect_markers "191 241" "667 241" "667 567" "191 567"
record_seconds 2 "$OUT/after-drag.gif"
"$TOOLS/gifdump" "$OUT/after-drag.gif" | grep -qx 'screen 500 350' ||
  fail "the next recording is $("$TOOLS/gifdump" "$OUT/after-drag.gif" | grep '^screen'), not 500x350"

close_program
echo "PASS: the markers show the area and a drag moves it"
