#!/usr/bin/env bash
# A recording survives an end the user did not choose. Records a changing
# window for a few seconds, then ends the program one way:
#   x-loss   the X server goes away: exit status 1, the file is complete
#   sigterm  the session asks it to stop: exit status 0, the file is complete
#   sigkill  it is killed: the next start completes the file, names it in one
#            message box (once), and leaves foreign files alone; a normal save
#            then removes the new recording's file and "保存图片" saves again
#   recovery.sh PROGRAM TOOLS_DIR OUTPUT_DIR MODE   (under X with a WM; sigkill
#   in a D-Bus session of its own, for the accessibility bus)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3 MODE=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
export XDG_DATA_HOME="$OUT/data"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
rm -rf "$XDG_DATA_HOME"
recovered="$XDG_DATA_HOME/Ostrel Gif Maker/recovered"

recovered_files() { find "$recovered" -maxdepth 1 -name '*.gif' 2>/dev/null | sort; }
frames_of() { "$TOOLS/gifdump" "$1" | awk '/^frames /{print $2}'; }
# wait_for_end SECONDS : sets status to the program's exit status once it has ended
wait_for_end() {
  timeout "$1" tail --pid="$program_pid" -f /dev/null || fail "the program still runs"
  status=0
  wait "$program_pid" || status=$?
}

"$TOOLS/patternwindow" 1500 800 200 150 700 &
pattern=$!
pids+=($pattern)
start_program
click_hide_checkbox
click_start_button
answer_dither_question Escape
# The file appears with the first frame; a few seconds give it several
# (a busy machine may run fewer ticks than asked).
for _ in $(seq 60); do [ -s "$(recovered_files)" ] && break; sleep 0.2; done
sleep 3
[ "$(recovered_files | wc -l)" = 1 ] || fail "no recording file in $recovered while recording"

case "$MODE" in
  x-loss | sigterm)
    if [ "$MODE" = x-loss ]; then
      kill "$XVFB_PID"
      want=1
    else
      kill -TERM "$program_pid"
      want=0
    fi
    wait_for_end 30
    [ "$status" = "$want" ] || fail "exit status $status, expected $want"
    file=$(recovered_files)
    [ "$(echo "$file" | wc -l)" = 1 ] || fail "expected one recovered file, found: $file"
    frames=$("$TOOLS/gifdump" "$file" | awk '/^frames /{print $2}') || fail "giflib cannot decode $file"
    [ "$frames" -ge 3 ] || fail "only $frames frames in $file"
    grep -qx 'comment Ostrel屏幕录象' <<<"$("$TOOLS/gifdump" "$file")" || fail "not our recording"
    echo "PASS: $MODE ended the program with status $status and left $file with $frames frames"
    ;;
  sigkill)
    # The screen goes still on a picture without the pattern: that picture
    # must be in the file before the next change, which never comes.
    kill "$pattern"
    sleep 2.5
    still=$(screen_pixel 1600 875)
    kill -KILL "$program_pid"
    wait_for_end 10
    [ "$status" = 137 ] || fail "not killed ($status)"
    file=$(recovered_files)
    "$TOOLS/gifdump" "$file" >/dev/null 2>&1 && fail "a killed recording's file is already complete"
    # Files that are not recordings, and one torn inside its header.
    head -c 3000 /dev/urandom >"$recovered/garbage.gif"
    head -c 20 "$file" >"$recovered/torn header.gif"
    cp "$recovered/garbage.gif" "$OUT/garbage.copy"

    start_program
    box=$(wait_window '^录象已恢复$' 20) || fail "no message about the recovered recording"
    # What the box says, as the accessibility bus reads it.
    text=""
    for _ in $(seq 25); do text=$(/usr/bin/python3 "$TOOLS/atspi_texts.py" "$program_pid" 2>/dev/null) && break; sleep 0.2; done
    echo "$text"
    grep -qF "$file" <<<"$text" || fail "the message does not name $file"
    grep -q 'garbage\|torn' <<<"$text" && fail "the message names a file that holds no recording"
    xdotool key Return
    for _ in $(seq 50); do xdotool search --onlyvisible --name '^录象已恢复$' >/dev/null 2>&1 || break; sleep 0.1; done
    xdotool search --onlyvisible --name '^录象已恢复$' >/dev/null 2>&1 && fail "a second message box"
    frames=$(frames_of "$file") || fail "giflib cannot decode the completed $file"
    [ "$frames" -ge 2 ] || fail "only $frames frames recovered"
    last=$("$TOOLS/gifdump" "$file" --pixel $((frames - 1)) 1600 875)
    [ "$last" = "$still" ] || fail "the recording ends on $last where the still screen shows $still"
    cmp -s "$recovered/garbage.gif" "$OUT/garbage.copy" || fail "a foreign file was changed"
    [ "$(wc -c <"$recovered/torn header.gif")" = 20 ] || fail "a file without a frame was changed"

    # A recording saved as usual leaves no file behind, and can be saved again.
    rm -f "$OUT/first.gif" "$OUT/again.gif"
    click_hide_checkbox
    click_start_button
    answer_dither_question Escape
    sleep 3
    [ "$(recovered_files | wc -l)" = 4 ] || fail "the new recording has no file of its own"
    click_stop_button
    save_as "$OUT/first.gif"
    sleep 0.5
    [ "$(recovered_files | wc -l)" = 3 ] || fail "the saved recording's file is still there: $(recovered_files)"
    click_client $((179 + 41)) $((136 + 15))  # 按钮3 保存图片
    save_as "$OUT/again.gif"
    cmp -s "$OUT/first.gif" "$OUT/again.gif" || fail "saving again wrote another animation"
    close_program

    # The user is told once.
    start_program
    sleep 2
    xdotool search --onlyvisible --name '^录象已恢复$' >/dev/null 2>&1 && fail "told again about the same recording"
    close_program
    echo "PASS: the killed recording was completed ($frames frames) and named once; saving removes the file"
    ;;
  *) fail "unknown mode $MODE" ;;
esac
