#!/usr/bin/env bash
# Times the window pick's lookup on a private X server with a window manager:
# over an xterm (X windows only) and over a button of gtk3-widget-factory
# (through the accessibility bus of a private D-Bus session).
#   bench/pick/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
inner() {
  xterm -geometry 80x24+100+100 -T bench-xterm & xt=$!
  gtk3-widget-factory & gw=$!
  sleep 3
  echo "xterm:  $("$build/pickbench" 300 250 50)"
  box=$(/usr/bin/python3 "$here/tests/support/atspi_button.py" "$gw")
  read -r x y w h <<<"$box"
  echo "button: $("$build/pickbench" $((x + w / 2)) $((y + h / 2)) 50)   (the bus says $x,$y,$w,$h)"
  kill $xt $gw
}
export -f inner
export here build
"$here/tests/support/with-x-server.sh" --wm -- dbus-run-session -- bash -c inner
