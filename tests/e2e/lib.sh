# Shared steps of the end-to-end tests: start the program, find its windows,
# click its controls and answer its dialogs as a user does, with xdotool.
# Source it; set PROGRAM, OUT and TOOLS (folder with gifdump, patternwindow).

caption='GIF屏幕录象工具 V1.02 By Vannick'
pids=()
cleanup_processes() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup_processes EXIT

fail() {
  echo "FAIL: $*"
  import -window root "$OUT/failure-screen.png" 2>/dev/null && echo "screen at the failure: $OUT/failure-screen.png"
  exit 1
}

# wait_window NAME_REGEX [SECONDS] -> prints the first matching window id
wait_window() {
  local id="" tries=$(( ${2:-20} * 10 ))
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

start_program() {
  "$PROGRAM" >"$OUT/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main_window=$(wait_window "^${caption}\$" 30) || fail "the main window did not appear"
  sleep 0.5
}

# Screen position of the main window's client area.
client_origin() {
  xwininfo -id "$main_window" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} END{print x+0, y+0}'
}

# click_client X Y : a left click at client coordinates of the main window.
click_client() {
  local ox oy
  xdotool windowactivate --sync "$main_window" 2>/dev/null || true
  read -r ox oy < <(client_origin)
  xdotool mousemove --sync $((ox + $1)) $((oy + $2)) click 1
}

# The controls' centres in client coordinates, as designed.
click_start_button() { click_client $((3 + 41)) $((136 + 15)); }
click_stop_button() { click_client $((91 + 41)) $((136 + 15)); }
# 选择框1 sits in the group box at (4, 3): its box is at (5, 69, 80, 24).
click_hide_checkbox() { click_client $((4 + 5 + 30)) $((3 + 69 + 12)); }

# answer_dither_question KEY : waits for the question and answers it with a key.
answer_dither_question() {
  local box
  box=$(wait_window '^抖动算法：$' 20) || fail "the dithering question did not appear"
  xdotool windowactivate --sync "$box" key "$1"
}

# save_as PATH : answers the save dialog with a full path.
save_as() {
  local dialog
  dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"
  xdotool windowactivate --sync "$dialog"
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no file at $1 after saving"
}

close_program() {
  xdotool windowactivate --sync "$main_window" key --clearmodifiers alt+F4
  local status=0
  timeout 20 tail --pid="$program_pid" -f /dev/null || fail "the program still runs after closing"
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status"
}

# check_recording FILE : the facts every recording of the whole screen shows.
check_recording() {
  local facts
  facts=$("$TOOLS/gifdump" "$1") || fail "giflib cannot decode $1"
  echo "$facts" | head -n 4
  echo "$facts" | grep -qx 'screen 1920 1080' || fail "not the size of the screen"
  echo "$facts" | grep -qx 'loop 0' || fail "no endless loop extension"
  echo "$facts" | grep -qx 'comment Ostrel屏幕录象' || fail "comment missing"
  local frames
  frames=$(echo "$facts" | awk '/^frames /{print $2}')
  [ "$frames" -ge 3 ] || fail "only $frames frames"
  # Delays are whole ticks of the frame-delay slider (50). A frame whose
  # changes lie far apart may be stored as several images, all but the last
  # shown for 2/100 s: its delay is their sum.
  echo "$facts" | awk '/^frame /{ sum += $4; if ($4 == 2) next; if (sum % 50 != 0 || sum == 0) bad=1; sum = 0 }
                       END{ exit bad || sum != 0 }' ||
    fail "a delay is not a whole number of ticks of 50"
}

# colours_at FILE X Y : the distinct colours frames show at a point.
colours_at() {
  local n
  n=$("$TOOLS/gifdump" "$1" | awk '/^frames /{print $2}')
  for ((i = 0; i < n; i++)); do "$TOOLS/gifdump" "$1" --pixel "$i" "$2" "$3"; done | sort -u
}
