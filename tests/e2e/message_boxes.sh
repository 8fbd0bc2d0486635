# Message boxes of the program, found by their title and answered with a key.
# Source it after lib.sh.

# wait_box TITLE_REGEX [EXCEPT_ID] [SECONDS] -> the id of a shown window with
# that title that is not EXCEPT_ID (a save dialog and its error box share a title).
wait_box() {
  local id tries=$(( ${3:-20} * 10 ))
  for _ in $(seq "$tries"); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$id" != "${2:-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# dismiss_box ID : presses Return in the box and waits until it has gone.
dismiss_box() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key Return
  for _ in $(seq 50); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  fail "the message box $1 did not go"
}
