# Shared steps of the Windows program's end-to-end tests under Wine: those of
# tests/e2e/lib.sh, with the program started through Wine and Windows' own
# message boxes and file dialogs answered as a user does.
# Source it inside the Wine session; set EXE, TOOLS (the Linux build's test
# tools), WINTOOLS (the cross-built ones) and OUT.
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"

# The tests of a session share one X server: a key a test left held down
# would be repeated into the next test's windows. The test that left it
# fails, and the key is let go.
let_go_of_held_keys() {
  local held
  held=$("$TOOLS/heldkeys") || return 0
  [ -n "$held" ] || return 0
  echo "FAIL: keys left held down in the X server: $(echo $held)"
  xdotool keyup $held
  return 1
}
end_wine_test() {
  local status=$?
  cleanup_processes
  let_go_of_held_keys || status=1
  exit "$status"
}
trap end_wine_test EXIT

# As on Linux, no test meets the unsaved recordings of another at start-up
# (its 录象已恢复 box would stand in front of every step): the session's
# one prefix keeps them in its user's local application data.
rm -rf "${WINEPREFIX:?}"/drive_c/users/*/AppData/Local/"Ostrel Gif Maker"/recovered

# Wine replaces this shell by the program, so the id that start_program
# keeps is the program's own (Wine windows carry it in _NET_WM_PID).
windows_program() { LANG=$OSTREL_WINE_LANG exec wine "$EXE"; }
PROGRAM=windows_program

# wait_window_of_class REGEX -> a visible window whose class (Wine: the
# program's file name) matches, once the same one has stood for half a
# second (a starting program may replace its first window).
wait_window_of_class() {
  local id seen=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --classname "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ] && [ "$id" = "$seen" ]; then echo "$id"; return 0; fi
    seen=$id
    sleep 0.5
  done
  return 1
}

# A Windows program of the tests' own, run to its end.
run_tool() { LANG=$OSTREL_WINE_LANG wine "$WINTOOLS/$1" "${@:2}"; }

# A Yes/No message box has no Cancel, so Escape does nothing: the buttons'
# mnemonics answer it (是(&Y) / 否(&N)).
answer_box() { # TITLE_REGEX y|n
  local box
  box=$(wait_window "$1" 20) || fail "no message box '$1'"
  press_keys "$box" "$2"
  for _ in $(seq 50); do xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0; sleep 0.1; done
  fail "the message box '$1' did not close"
}
answer_dither_question() { answer_box '^抖动算法：$' "${1:-n}"; }
answer_mode_question() { if [ "$1" = yes ]; then answer_box '^请选择录制方式：$' y; else answer_box '^请选择录制方式：$' n; fi; }

# The save dialog takes a Windows path: Wine shows the Linux root as Z:.
save_as() {
  local dialog
  dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"
  submit_path "$dialog" "$(winepath -w "$1")"
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no file at $1 after saving"
}

# hotkey KEY WINDOW : a hotkey as Wine can deliver it. Wine sees keys only
# through its own windows, so the key is pressed while a Wine window has the
# focus (on Windows the hotkey comes whatever has the focus). Its release
# goes wherever the focus is by then, as a keyboard's does.
hotkey() { press_keys "$2" "$1"; }

# The registry value the program keeps, as Windows' reg tool prints it.
registry_save_path() {
  LANG=$OSTREL_WINE_LANG wine reg query 'HKCU\Software\Ostrel Gif Maker' /v SavePath 2>/dev/null |
    tr -d '\r' | awk '/SavePath/ { sub(/^.*REG_SZ[ \t]+/, ""); print }'
}
