#!/usr/bin/env bash
# One Wine session shared by every Windows test of a run: an X server with a
# window manager and a compositor, a fresh Wine prefix and one wineserver
# kept alive between the tests (a prefix takes most of a minute to make, and
# a wineserver that outlives each program spares the start-up of another).
#
#   session.sh start STATE_DIR     make it; returns once it is ready
#   session.sh run STATE_DIR CMD…  run CMD inside it (DISPLAY, WINEPREFIX set;
#                                  a .exe is run through Wine)
#   session.sh stop STATE_DIR      stop the wineserver, then the X server
#
# STATE_DIR (in the build folder) holds the prefix, the environment and logs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
state=${2:-}
[ -n "$command" ] && [ -n "$state" ] || { echo "usage: $0 start|run|stop STATE_DIR [CMD...]" >&2; exit 2; }
shift 2

# The zh_CN UTF-8 locale makes Wine pick Chinese fonts and code page 936, as
# on the Chinese Windows the program is written for. It is generated when
# missing and we may (it needs root and the locales package).
chinese_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
    if [ "$(id -u)" = 0 ] && command -v localedef >/dev/null; then
      localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 >/dev/null 2>&1 || true
    fi
  fi
  if locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then echo zh_CN.UTF-8; else echo C.UTF-8; fi
}

case "$command" in
start)
  rm -rf "$state"
  mkdir -p "$state"
  # Runs apart from the test that started it (its own session, no shared
  # pipes), so CTest sees the set-up finish while the session lives on.
  setsid "$here/../support/with-x-server.sh" --wm --compositor -- "$here/session.sh" hold "$state" \
    </dev/null >"$state/session.log" 2>&1 &
  echo $! >"$state/holder.pid"
  for _ in $(seq 1800); do
    [ -e "$state/ready" ] && { cat "$state/session.log"; exit 0; }
    kill -0 "$(cat "$state/holder.pid")" 2>/dev/null || break
    sleep 0.2
  done
  echo "the Wine session did not start:" >&2
  cat "$state/session.log" >&2
  exit 1
  ;;

hold)
  started=$(date +%s)
  lang=$(chinese_locale)
  cat >"$state/env" <<ENV
export DISPLAY='$DISPLAY'
export WINEPREFIX='$state/prefix'
export WINEDEBUG=-all
# No .NET or HTML engine: the program needs neither, and Wine would ask to
# download them while making the prefix.
export WINEDLLOVERRIDES='mscoree,mshtml='
export OSTREL_WINE_LANG='$lang'
ENV
  source "$state/env"
  export LANG=$lang
  echo "display $DISPLAY, prefix $WINEPREFIX, locale $lang"
  wineboot -i
  # A crash ends the program with an error instead of opening a dialog
  # that waits for a user nobody is.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # Chinese glyphs for the fonts controls and dialogs are drawn with, also
  # when the locale above could not be had.
  for font in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'Segoe UI' 'SimSun'; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
  done
  wineserver -w
  wineserver -p
  # The first program of a session starts Wine's services and its desktop
  # process, which live as long as the wineserver and keep the output they
  # were given: a test that started them would never see its output end.
  # Started here, with the session's log as their output.
  LANG=$lang wine notepad &
  desktop_user=""
  for _ in $(seq 300); do
    desktop_user=$(xdotool search --onlyvisible --classname '^notepad\.exe$' 2>/dev/null | head -n 1 || true)
    [ -n "$desktop_user" ] && break
    sleep 0.1
  done
  [ -n "$desktop_user" ] && kill "$(xprop -id "$desktop_user" _NET_WM_PID | awk '{print $NF}')" 2>/dev/null || true
  echo "Wine session ready in $(($(date +%s) - started)) s"
  touch "$state/ready"
  until [ -e "$state/stop" ]; do sleep 0.5; done
  wineserver -k || true
  wineserver -w || true
  ;;

run)
  [ -e "$state/ready" ] || { echo "no Wine session in $state (run its start first)" >&2; exit 1; }
  source "$state/env"
  [ $# -gt 0 ] || { echo "nothing to run" >&2; exit 2; }
  case "$1" in
    *.exe) LANG=$OSTREL_WINE_LANG exec wine "$@" ;;
    *) exec "$@" ;;
  esac
  ;;

stop)
  touch "$state/stop"
  holder=$(cat "$state/holder.pid" 2>/dev/null || true)
  if [ -n "$holder" ]; then
    for _ in $(seq 300); do kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$holder" 2>/dev/null; then
      echo "the Wine session did not end; stopping it" >&2
      kill "$holder" 2>/dev/null || true
    fi
  fi
  cat "$state/session.log"
  ;;

*) echo "unknown command $command" >&2; exit 2 ;;
esac
