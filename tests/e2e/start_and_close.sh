#!/usr/bin/env bash
# The program as a user starts it: its window appears with its caption,
# shows its controls, and closing it ends the program with exit code 0.
# Its window class is the one its menu entry names (StartupWMClass), so
# desktops group its window with the entry.
#   start_and_close.sh PROGRAM OUTPUT_DIR DESKTOP_FILE   (run under an X server with a WM)
set -euo pipefail
program=$1
out=$2
desktop_file=$3
mkdir -p "$out"
caption='GIF屏幕录象工具 V1.02 By Vannick'

"$program" &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window titled '$caption'"; kill $pid; exit 1; }
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
grep -q 'Geometry: 353x179' <<<"$geometry" || { echo "FAIL: client size is not 353x179"; kill $pid; exit 1; }

wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
grep -q ", \"$startup_class\"\$" <<<"$wm_class" ||
  { echo "FAIL: the window's class is not StartupWMClass=$startup_class"; kill $pid; exit 1; }

# The window's area is not blank: a dialog background with controls on it
# has many distinct colours. A loaded machine may take a while to paint it.
read -r x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
for _ in $(seq 50); do
  import -window root "$out/main-window.png"
  colours=$(convert "$out/main-window.png" -crop "353x179+$x+$y" +repage -format %k info:)
  [ "$colours" -gt 20 ] && break
  sleep 0.2
done
echo "distinct colours in the window: $colours"
[ "$colours" -gt 20 ] || { echo "FAIL: the window looks empty"; kill $pid; exit 1; }

# Close it the way a user does: the window manager's close shortcut.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
status=0
timeout 10 tail --pid=$pid -f /dev/null || { echo "FAIL: still running after close"; kill $pid; exit 1; }
wait $pid || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit code $status"; exit 1; }
echo "PASS: started, shown, closed with exit code 0"
