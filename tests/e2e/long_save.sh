#!/usr/bin/env bash
# A long recording of the whole screen changing at the shortest capture
# interval, stopped with F3 and saved: the progress window comes up while the
# file is written and goes when it is done, the main window repaints meanwhile
# (a window laid over it and taken away leaves no trace), and the GIF decodes
# whole.
#   long_save.sh PROGRAM TOOLS_DIR TICKPICTURE OUTPUT_DIR [SECONDS]   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 TICKPICTURE=$3 OUT=$4/long-save SECONDS_RECORDED=${5:-20}
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/long recording.gif"
rm -f "$gif"
progress_caption='^正在保存录象$'
cover_colour=FF00FF  # a colour neither the main window nor the markers show

# On one processor the encoder's threads share it with the capture, so frames
# queue up for encoding while recording, as they do on a busy machine with a
# large screen: the save then has plenty to finish, whatever the build.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
taskset -c "$cpu" "$PROGRAM" >"$OUT/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
main_window=$(wait_window "^${caption}\$" 30) || fail "the main window did not appear"
sleep 0.5
# 滑块条2 (capture interval) sits in the group box at (4, 3): (74, 44, 270, 16).
click_client $((4 + 74 + 135)) $((3 + 44 + 8))
xdotool key Home
sleep 0.3

"$TICKPICTURE" --interval-ms 20 >"$OUT/tickpicture.log" 2>&1 &
picture=$!
pids+=($picture)
for _ in $(seq 100); do grep -q ready "$OUT/tickpicture.log" && break; sleep 0.1; done
xdotool key F2
answer_dither_question Return  # Yes: dither, as suggested for a large area
sleep "$SECONDS_RECORDED"
xdotool key F3
# The picture lies over every window; the frames it gave are still being encoded.
kill "$picture"

dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"

# The main window's client area gets a window of one colour laid over it
# before the save starts, taken away once the progress window shows, and
# must be drawn again while the progress window is still up.
read -r x y w h < <(xwininfo -id "$main_window" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
                     /Width/{w=$2} /Height/{h=$2} END{print x+0, y+0, w+0, h+0}')
cover_pixels() { "$TOOLS/countcolour" "$x" "$y" "$w" "$h" "$cover_colour"; }
saving() { xdotool search --onlyvisible --name "$progress_caption" >/dev/null 2>&1; }
"$TOOLS/patternwindow" "$x" "$y" "$w" "$h" 100000 "#$cover_colour" &
cover=$!
pids+=($cover)
for _ in $(seq 100); do [ "$(cover_pixels)" -gt 1000 ] && break; sleep 0.05; done
covered=$(cover_pixels)

# The name goes in quickly, so that the save starts with frames still being encoded.
submit_path "$dialog" "$gif" 1
saved_at=$(date +%s%N)
wait_window "$progress_caption" 30 >/dev/null || fail "no progress window while saving"
shown_ms=$(( ($(date +%s%N) - saved_at) / 1000000 ))
kill "$cover"
wait "$cover" 2>/dev/null || true
uncovered_at=$(date +%s%N)
for _ in $(seq 100); do
  left=$(cover_pixels)
  [ "$left" = 0 ] && break
  sleep 0.02
done
repaint_ms=$(( ($(date +%s%N) - uncovered_at) / 1000000 ))
still_saving=no
saving && still_saving=yes
echo "the progress window showed ${shown_ms} ms after the name was given"
echo "cover colour in the main window: $covered pixels while covered, $left ${repaint_ms} ms after it went; still saving then: $still_saving"
[ "$covered" -gt 1000 ] || fail "the cover window did not show over the main window"
[ "$still_saving" = yes ] || fail "the save ended before the repaint could be checked"
[ "$left" = 0 ] || fail "the main window did not repaint during the save ($left pixels of the cover left)"

for _ in $(seq 3000); do saving || break; sleep 0.1; done
saving && fail "the progress window stays after the save"
save_ms=$(( ($(date +%s%N) - saved_at) / 1000000 ))
[ -s "$gif" ] || fail "no file at $gif after the progress window went"
echo "the save took about ${save_ms} ms; $(stat -c %s "$gif") bytes"
check_recording "$gif"
frames=$("$TOOLS/gifdump" "$gif" | awk '/^frames /{print $2}')
echo "$frames frames"
[ "$frames" -ge 5 ] || fail "only $frames frames in ${SECONDS_RECORDED} s of change"
close_program
echo "PASS: a long save showed its progress, the main window repainted, the GIF decodes"
