# Shared steps of the end-to-end tests: start the program, find its windows,
# click its controls and answer its dialogs as a user does, with xdotool.
# Source it; set PROGRAM, OUT and TOOLS (folder with gifdump, patternwindow).

caption='GIF屏幕录象工具 V1.02 By Vannick'
pids=()
# The recordings the program keeps in its data folder go to a folder of this
# test's own, so that no test meets another's unsaved recordings at start-up.
data_home=$(mktemp -d)
export XDG_DATA_HOME="$data_home"
cleanup_processes() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$data_home"
}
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

# wait_focus WINDOW [SECONDS] : until WINDOW has the keyboard focus.
wait_focus() {
  for _ in $(seq $(( ${2:-10} * 20 ))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# press_keys WINDOW KEY... : activates WINDOW and, once it has the keyboard
# focus, presses and releases the keys as a keyboard does. Not xdotool's
# --window (nor a key chained after windowactivate, which means the same):
# that sends each event through the X server's test extension only while
# the window has the focus, and as a synthetic event to the window when it
# has not. A key that closes or hides its window on the press would then
# have its release sent to a window that no longer has the focus, the X
# server would keep the key held down, and its auto-repeat would type it
# into whichever window gets the focus next (a file dialog's name field).
press_keys() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  wait_focus "$window" ||
    fail "window $window did not get the keyboard focus (it is on $(xdotool getwindowfocus getwindowname 2>/dev/null))"
  xdotool key "$@"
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
  press_keys "$box" "$1"
}

# save_as PATH : answers the save dialog with a full path.
# submit_path DIALOG PATH [DELAY_MS] : types the path into a save dialog and
# presses Return until the dialog goes. The dialog's completer, still
# listing an earlier folder, may take a Return for itself. Every key goes
# to the dialog while it has the focus, never to a window behind it.
submit_path() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_focus "$1" || fail "the save dialog did not get the keyboard focus"
  xdotool type --delay "${3:-5}" "$2"
  for _ in 1 2 3 4 5 6; do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    press_keys "$1" Return
    for _ in $(seq 10); do
      xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
      sleep 0.1
    done
  done
}

save_as() {
  local dialog
  dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"
  submit_path "$dialog" "$1"
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no file at $1 after saving"
}

close_program() {
  press_keys "$main_window" alt+F4
  local status=0
  timeout 20 tail --pid="$program_pid" -f /dev/null || fail "the program still runs after closing"
  wait "$program_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status"
}

# check_recording FILE : the facts every recording of the whole screen shows.
check_recording() {
  local facts
  facts=$("$TOOLS/gifdump" "$1") || fail "giflib cannot decode $1"
  head -n 4 <<<"$facts"
  grep -qx 'screen 1920 1080' <<<"$facts" || fail "not the size of the screen"
  grep -qx 'loop 0' <<<"$facts" || fail "no endless loop extension"
  grep -qx 'comment Ostrel屏幕录象' <<<"$facts" || fail "comment missing"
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

# The program's own visible windows, by the process id it announces.
program_windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true; }

# geometry_of WINDOW -> "X Y WIDTH HEIGHT" of its inside, on the screen.
geometry_of() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                       /Width:/{w=$NF} /Height:/{h=$NF} END{print x+0, y+0, w+0, h+0}'
}

# wait_program_window W H [SECONDS] -> the id of a visible window of the
# program with that inside size.
wait_program_window() {
  local tries=$(( ${3:-20} * 10 )) w
  for _ in $(seq "$tries"); do
    for w in $(program_windows); do
      read -r _ _ ww hh < <(geometry_of "$w")
      [ "$ww" = "$1" ] && [ "$hh" = "$2" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# no_program_window W H : true when no visible window of the program has that size.
no_program_window() {
  local w
  for w in $(program_windows); do
    read -r _ _ ww hh < <(geometry_of "$w")
    [ "$ww" = "$1" ] && [ "$hh" = "$2" ] && return 1
  done
  return 0
}

# screen_pixel X Y -> "R G B" as the screen shows it (after compositing).
screen_pixel() {
  local hex
  hex=$(import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1)
  printf '%d %d %d\n' "0x${hex:1:2}" "0x${hex:3:2}" "0x${hex:5:2}"
}

# wait_main_window_shown / wait_main_window_hidden
main_window_viewable() { xwininfo -id "$main_window" 2>/dev/null | grep -q 'IsViewable'; }
wait_main_window_shown() {
  for _ in $(seq 100); do main_window_viewable && return 0; sleep 0.1; done
  fail "the main window did not come back"
}
wait_main_window_hidden() {
  for _ in $(seq 100); do main_window_viewable || return 0; sleep 0.1; done
  fail "the main window did not hide"
}

click_select_area_button() { click_client $((266 + 41)) $((136 + 15)); }
# 选择框5 "截图" sits in the group box at (4, 3): its box is at (287, 93, 48, 24).
click_screenshot_checkbox() { click_client $((4 + 287 + 12)) $((3 + 93 + 12)); }
# The format radio buttons 单选框1..3 at (85|170|255, 69) in the group box.
click_format_radio() { click_client $((4 + ${1} + 12)) $((3 + 69 + 12)); }

# answer_mode_question yes|no : answers "请选择录制方式：".
answer_mode_question() {
  local box
  box=$(wait_window '^请选择录制方式：$' 20) || fail "the mode question did not appear"
  if [ "$1" = yes ]; then press_keys "$box" Return; else press_keys "$box" Escape; fi
}

# drag X0 Y0 X1 Y1 : presses at the first point, moves in steps, releases at the second.
drag() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.1
  xdotool mousemove --sync $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 ))
  sleep 0.1
  xdotool mousemove --sync "$3" "$4"
  sleep 0.1
  xdotool mouseup 1
}

# drag_slowly X0 Y0 X1 Y1 : a press, moves the marker's 50 ms timer can follow, a release.
drag_slowly() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.2
  for i in 1 2 3 4; do
    xdotool mousemove --sync $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
    sleep 0.2
  done
  xdotool mouseup 1
  sleep 0.3
}

# enter_area_mode : 选择区域, answer No, wait for the frozen screen and its veil.
enter_area_mode() {
  click_select_area_button
  answer_mode_question no
  wait_main_window_hidden
  wait_program_window 1920 1080 20 >/dev/null || fail "the frozen screen did not appear"
  sleep 1
}

# record_seconds N FILE : starts, records N seconds, stops and saves to FILE.
record_seconds() {
  rm -f "$2"
  click_start_button
  sleep "$1"
  click_stop_button
  save_as "$2"
}

# wait_first_frames : until the recording's file in the data folder holds
# its first frames. On a busy machine the first ticks of a large area can
# take seconds; a test that records "N seconds" means N seconds of frames.
wait_first_frames() {
  local folder="$XDG_DATA_HOME/Ostrel Gif Maker/recovered"
  for _ in $(seq 600); do
    [ -n "$(find "$folder" -maxdepth 1 -name '*.gif' -size +0 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  fail "no frames written in $folder after a minute"
}

# record_shown N : keeps the main window on the screen, records the whole
# screen with the buttons for N seconds of frames without dithering and
# stops; the save dialog then opens.
record_shown() {
  click_hide_checkbox
  click_start_button
  answer_dither_question Escape
  wait_first_frames
  sleep "$1"
  click_stop_button
}

# wait_file_dialog -> the id of the program's save dialog for pictures (the
# one with no title of its own): a framed window of the program that is
# neither the main window nor one of the full-screen or toolbar windows.
wait_file_dialog() {
  local w ww hh
  for _ in $(seq 200); do
    for w in $(program_windows); do
      [ "$w" = "$main_window" ] && continue
      read -r _ _ ww hh < <(geometry_of "$w")
      [ "$ww" -ge 300 ] && [ "$ww" -lt 1900 ] && [ "$hh" -ge 200 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# answer_file_dialog PATH : types the full path into the picture save dialog.
answer_file_dialog() {
  local dialog
  dialog=$(wait_file_dialog) || fail "the picture save dialog did not appear"
  submit_path "$dialog" "$1"
}

# marker_windows -> "X Y" of every shown 42x42 window of the program, sorted.
marker_windows() {
  local w
  for w in $(program_windows); do
    read -r x y ww hh < <(geometry_of "$w")
    if [ "$ww" = 42 ] && [ "$hh" = 42 ]; then echo "$x $y"; fi
  done | sort -n
}
# expect_markers "X Y" x4 : waits until exactly these four markers are shown.
expect_markers() {
  local want got=""
  want=$(printf '%s\n' "$@" | sort -n)
  for _ in $(seq 50); do got=$(marker_windows); [ "$got" = "$want" ] && return 0; sleep 0.1; done
  fail "markers at $(echo "$got" | tr '\n' ';'), expected $(echo "$want" | tr '\n' ';')"
}
