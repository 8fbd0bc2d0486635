#!/usr/bin/env bash
# Screenshot mode: with 截图 ticked, a drag over the frozen screen saves that
# area as a BMP, JPEG or GIF file of the dragged size, as the radio buttons
# choose; the pixels are those the screen showed there. A file that cannot
# be written gets an error box.
#   screenshots.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

# A still window that no window manager decorates (a focus change would
# repaint a title bar): the area straddles its corner.
"$TOOLS/patternwindow" 1200 600 300 200 1000000 &
pids+=($!)
wait_window '^pattern$' 20 >/dev/null || fail "the pattern window did not appear"
start_program
sleep 0.5
# The area: part of the pattern window with its frame, as the screen shows it now.
area_x=1150 area_y=550 area_w=240 area_h=180
import -window root -crop "${area_w}x${area_h}+${area_x}+${area_y}" +repage "$OUT/expected.png"
click_screenshot_checkbox

shoot() {  # shoot FILE : one screenshot of the area, saved as FILE
  enter_area_mode
  drag "$area_x" "$area_y" $((area_x + area_w)) $((area_y + area_h))
  answer_file_dialog "$1"
  wait_main_window_shown
}

for format in bmp jpg gif; do
  case $format in
    bmp) click_format_radio 85; magick_name=BMP ;;
    jpg) click_format_radio 170; magick_name=JPEG ;;
    gif) click_format_radio 255; magick_name=GIF ;;
  esac
  file="$OUT/shot.$format"
  rm -f "$file"
  shoot "$file"
  for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || fail "no $format file written"
  read -r kind size < <(identify -format '%m %wx%h\n' "$file" | head -n 1)
  echo "$format: $kind $size"
  [[ "$kind" == "$magick_name"* ]] || fail "$file is $kind, not $magick_name"
  [ "$size" = "${area_w}x${area_h}" ] || fail "$file is $size, not ${area_w}x${area_h}"
  # Lossless formats hold exactly what was on the screen (neither the veil
  # nor the rubber band's outline); JPEG comes close.
  differing=$(compare -metric AE "$file" "$OUT/expected.png" null: 2>&1 || true)
  case $format in
    bmp|gif) [ "$differing" = 0 ] || fail "$format differs from the screen in $differing pixels" ;;
    jpg) psnr=$(compare -metric PSNR "$file" "$OUT/expected.png" null: 2>&1 || true)
         echo "jpeg PSNR $psnr"; awk -v p="$psnr" 'BEGIN{exit !(p == "inf" || p + 0 > 25)}' || fail "jpeg too far from the screen" ;;
  esac
done

echo "--- a file that cannot be written: an error box, no file"
click_format_radio 85
enter_area_mode
drag "$area_x" "$area_y" $((area_x + 50)) $((area_y + 40))
answer_file_dialog "/sys/ostrel-shot.bmp"
box=$(wait_window '^保存截图$' 20) || fail "no error box for a file that cannot be written"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_main_window_shown
[ -e /sys/ostrel-shot.bmp ] && fail "a file appeared in /sys"

close_program
echo "PASS: screenshots in three formats hold exactly the dragged area"
