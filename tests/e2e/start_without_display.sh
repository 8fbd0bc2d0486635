#!/usr/bin/env bash
# Started where there is no X display, the program says why and what to do in
# one line on stderr and exits with status 1 (no abort, no core); --help and
# --version need no display at all.
#   start_without_display.sh PROGRAM VERSION   (no X server needed)
set -euo pipefail
PROGRAM=$1 VERSION=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An X display nobody serves: a display number with no server socket.
number=6543
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done

# case name | environment | arguments | expected status | stderr lines | stdout must match
while IFS='|' read -r name environment arguments want_status want_err_lines want_out; do
  [ -n "$name" ] || continue
  out=$(mktemp) err=$(mktemp)
  status=0
  # shellcheck disable=SC2086  # word splitting of the case's fields is meant
  env -u DISPLAY -u WAYLAND_DISPLAY $environment timeout 20 "$PROGRAM" $arguments </dev/null >"$out" 2>"$err" || status=$?
  err_lines=$(grep -c '' "$err" || true)
  echo "--- $name: status $status"
  cat "$out" "$err" | sed 's/^/    /'
  [ "$status" = "$want_status" ] || fail "$name: status $status, expected $want_status"
  [ "$err_lines" = "$want_err_lines" ] || fail "$name: $err_lines lines on stderr, expected $want_err_lines"
  if [ "$want_err_lines" != 0 ]; then
    grep -q 'DISPLAY' "$err" || fail "$name: the message does not name DISPLAY"
    grep -q 'X11 桌面会话' "$err" || fail "$name: the message does not say to log in to an X11 session"
    grep -q 'xvfb-run' "$err" || fail "$name: the message does not mention xvfb-run"
  fi
  [ -z "$want_out" ] || grep -qE -- "$want_out" "$out" || fail "$name: stdout does not match /$want_out/"
  rm -f "$out" "$err"
done <<CASES
DISPLAY unset|||1|1|
DISPLAY empty|DISPLAY=||1|1|
no server at DISPLAY|DISPLAY=:$number||1|1|
-display names no server||-display :$number|1|1|
--help||--help|0|0|^用法：ostrel-gif-maker
-h||-h|0|0|--version
--version||--version|0|0|^ostrel-gif-maker $VERSION\$
--version names Qt||--version|0|0|^Qt 6\\.[0-9]+\\.[0-9]+\$
CASES

[ "$failures" = 0 ] || exit 1
echo "PASS: starts without a display cleanly, answers --help and --version"
