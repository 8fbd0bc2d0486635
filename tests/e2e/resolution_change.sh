#!/usr/bin/env bash
# The screen shrinks (RandR) in the middle of a recording of the whole
# screen and grows back: the recording goes on at the size it began with,
# what lies beyond the smaller screen is black, and the frames keep following
# the picture through the change.
#   resolution_change.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X 1920x1080 with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3/resolution-change
rm -rf "$OUT"
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
gif="$OUT/resized.gif"
export XDG_DATA_HOME=$OUT/data
restore_screen() { xrandr --fb 1920x1080 >/dev/null 2>&1 || true; }
trap 'cleanup_processes; restore_screen' EXIT
screen_size() { xdpyinfo | awk '/dimensions:/{print $2}'; }

# Red, green and blue in turn, faster than the capture interval (500 ms):
# every tick sees a new colour.
"$TOOLS/patternwindow" 100 100 300 200 300 &
pids+=($!)
# White where the smaller screen will not reach.
"$TOOLS/patternwindow" 1500 800 200 150 100000 '#ffffff' &
pids+=($!)
# A busy machine can take seconds to map it; the first frame must hold it.
for _ in $(seq 100); do [ "$(screen_pixel 1600 875)" = "255 255 255" ] && break; sleep 0.1; done
[ "$(screen_pixel 1600 875)" = "255 255 255" ] || fail "the white window did not show"
start_program
xdotool key F2
answer_dither_question Escape
wait_first_frames
sleep 2
xrandr --fb 1280x720 >/dev/null 2>&1 || true
[ "$(screen_size)" = 1280x720 ] || fail "the screen did not shrink: $(screen_size)"
shrunk_at=$(date +%s%N)
sleep 4
kill -0 "$program_pid" || fail "the program ended when the screen shrank"
xdotool key F3
stopped_at=$(date +%s%N)
save_as "$gif"
restore_screen
check_recording "$gif"

# The frames shown after the shrink, by their start time (sum of the delays
# before them, in 1/100 s): the pattern window's colour must keep changing
# there, and the part of the picture the smaller screen lost is black.
facts=$("$TOOLS/gifdump" "$gif")
frames=$(echo "$facts" | awk '/^frames /{print $2}')
recorded_cs=$(echo "$facts" | awk '/^frame /{s += $4} END{print s}')
shrunk_cs=$(( recorded_cs - (stopped_at - shrunk_at) / 10000000 ))
after=$(echo "$facts" | awk -v from=$((shrunk_cs + 100)) '/^frame /{ if (t >= from) print $2; t += $4 }')
[ "$(echo "$after" | wc -w)" -ge 3 ] || fail "only $(echo "$after" | wc -w) frames in the seconds after the shrink"
colours=$(for i in $after; do "$TOOLS/gifdump" "$gif" --pixel "$i" 250 200; done | sort -u)
echo "colours of the pattern window after the shrink: $(echo "$colours" | tr '\n' ';')"
[ "$(echo "$colours" | grep -cE '^(255 0 0|0 255 0|0 0 255)$')" -ge 2 ] ||
  fail "the frames stopped following the picture after the shrink"
last=$((frames - 1))
[ "$("$TOOLS/gifdump" "$gif" --pixel 0 1600 875)" = "255 255 255" ] || fail "the first frame lacks the white window"
[ "$("$TOOLS/gifdump" "$gif" --pixel "$last" 1600 875)" = "0 0 0" ] ||
  fail "beyond the smaller screen the last frame is not black"
close_program
echo "PASS: the recording kept its size through a screen change and followed the picture"
