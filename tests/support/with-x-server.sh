#!/usr/bin/env bash
# Runs a command against a private Xvfb server, so tests can run in parallel.
#
#   with-x-server.sh [--size WxH] [--wm] [--compositor] [--without EXTENSION]... -- COMMAND [ARGS...]
#
# --wm starts openbox, --compositor starts xcompmgr (needed for window opacity),
# --without leaves an extension out of the server (MIT-SHM, say).
# The display is exported as DISPLAY, the server's process id as XVFB_PID;
# everything started here is ended on exit.
set -euo pipefail
size=1920x1080
wm=0
compositor=0
extensions=(+extension MIT-SHM)
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --wm) wm=1; shift ;;
    --compositor) compositor=1; shift ;;
    --without) extensions+=(-extension "$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--wm] [--compositor] [--without EXTENSION]... -- COMMAND..." >&2; exit 2; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${fifo_dir:-}" ] && rm -rf "$fifo_dir"
}
trap cleanup EXIT

fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
# -displayfd picks a free display number and writes it when the server is ready.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -ac "${extensions[@]}" 3>"$fifo_dir/display" \
  >"$fifo_dir/xvfb.log" 2>&1 &
pids+=($!)
# For tests that take the display away.
export XVFB_PID=$!
read -r -t 30 display <"$fifo_dir/display" || { echo "Xvfb did not start:" >&2; cat "$fifo_dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

wait_for() { # wait until a command succeeds, at most ~10 s
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$fifo_dir/wm.log" 2>&1 &
  pids+=($!)
  # openbox announces itself early in its start-up; it is ready once it
  # frames a new window.
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || { echo "openbox did not start" >&2; exit 1; }
  # A window mapped while openbox is still taking over the screen can stay
  # unmanaged: a probe that is not framed is made anew, and only a manager
  # that frames none of three is restarted.
  framed() { xwininfo -name ostrel-wm-probe -tree 2>/dev/null | grep -q 'Parent window id: 0x[0-9a-f]* (has no name)'; }
  probe_framed() {
    local probe ok=1 i
    xlogo -name ostrel-wm-probe >/dev/null 2>&1 &
    probe=$!
    for i in $(seq 50); do framed && { ok=0; break; }; sleep 0.1; done
    kill $probe 2>/dev/null; wait $probe 2>/dev/null || true
    return $ok
  }
  managing=1
  for _ in 1 2 3; do probe_framed && { managing=0; break; }; done
  if [ $managing != 0 ]; then
    echo "openbox did not frame a probe window; restarting it" >&2
    openbox --replace --sm-disable >>"$fifo_dir/wm.log" 2>&1 &
    pids+=($!)
    wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || true
    probe_framed || probe_framed || { echo "openbox does not manage windows:" >&2; cat "$fifo_dir/wm.log" >&2; exit 1; }
  fi
fi
if [ "$compositor" = 1 ]; then
  xcompmgr >"$fifo_dir/compositor.log" 2>&1 &
  pids+=($!)
  wait_for sh -c "xprop -root -notype _NET_WM_CM_S0 >/dev/null 2>&1; xdpyinfo -queryExtensions | grep -q Composite" || true
  sleep 0.5
fi

set +e
"$@"
status=$?
set -e
if [ $status -ne 0 ]; then
  for log in "$fifo_dir"/wm.log "$fifo_dir"/compositor.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log"):"; tail -n 20 "$log"; } >&2
  done
  [ "$wm" = 1 ] && ! kill -0 "${pids[1]}" 2>/dev/null && echo "--- the window manager is no longer running" >&2
fi
exit $status
