#!/usr/bin/env bash
# One long recording of a 1280x720 screen at a 100 ms capture interval, driven
# as a user drives it (F2, F3, the save dialog) on a private Xvfb, while a
# script keeps the picture changing: text scrolling in a terminal and a clock
# window wandering across the screen.
#
#   bench/soak/soak.sh [BUILD_DIR] [MINUTES] [OUT_DIR]
#     BUILD_DIR  a Release build with ostrel-gif-maker and gifwalk (default build)
#     MINUTES    length of the recording (default 60)
#     OUT_DIR    logs, the saved GIF and soak.tsv (default /tmp/ostrel-soak)
#   DITHER=yes answers the dithering question with Yes (default: No).
#
# Once a minute soak.tsv gets the program's resident memory (and its peak),
# its CPU time, the machine's load average and the size of the recording's
# file under $XDG_DATA_HOME/Ostrel Gif Maker/recovered/. At the end: ticks run against ticks due (the saved frames'
# delays add up to one frame delay per tick run), the save time and a full
# decode of the file with giflib.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != --inside ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  minutes=${2:-60}
  out=${3:-/tmp/ostrel-soak}
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  for t in ostrel-gif-maker gifwalk; do
    [ -x "$build/$t" ] || { echo "no $build/$t: build it first (cmake --build $build --target $t)" >&2; exit 2; }
  done
  exec "$root/tests/support/with-x-server.sh" --size 1280x720 --wm -- "$0" --inside "$build" "$minutes" "$out"
fi

build=$2 minutes=$3 OUT=$4
PROGRAM=$build/ostrel-gif-maker TOOLS=$build
source "$root/tests/e2e/lib.sh"
trap 'echo "soak.sh: stopped at line $LINENO" >&2' ERR
export XDG_CONFIG_HOME=$OUT/config XDG_DATA_HOME=$OUT/data
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
gif="$OUT/soak.gif"
rm -f "$gif"
recovered_dir="$XDG_DATA_HOME/Ostrel Gif Maker/recovered"
interval_ms=100
frame_delay_cs=10

# The picture: a terminal printing text, a line every 200 ms, and a clock
# moved along a loop every 250 ms.
xterm -geometry 110x40+0+0 -T soak-text -e bash -c '
  n=0; while :; do n=$((n+1)); printf "%6d  %s\n" "$n" "$(date +%T.%N) the quick brown fox jumps over the lazy dog $RANDOM$RANDOM"; sleep 0.2; done' &
pids+=($!)
xclock -update 1 -geometry 160x160+900+60 -title soak-clock &
pids+=($!)
terminal=$(wait_window '^soak-text$' 30) || fail "xterm did not appear"
clock=$(wait_window '^soak-clock$' 30) || fail "xclock did not appear"
(
  step=0
  while :; do
    x=$(( 720 + (step % 40) * 10 )); y=$(( 40 + ((step / 40) % 2 == 0 ? (step % 40) * 12 : (40 - step % 40) * 12) ))
    xdotool windowmove "$clock" "$x" "$y" 2>/dev/null || true
    step=$((step + 1))
    sleep 0.25
  done
) &
pids+=($!)

start_program
# 滑块条1 (frame delay) at (74, 15, 270, 16) and 滑块条2 (capture interval) at
# (74, 44, 270, 16), in the group box at (4, 3): Home, then one step per key.
click_client $((4 + 74 + 135)) $((3 + 15 + 8))
xdotool key Home key --repeat $((frame_delay_cs - 1)) --delay 5 Right
click_client $((4 + 74 + 135)) $((3 + 44 + 8))
xdotool key Home key --repeat $((interval_ms - 1)) --delay 5 Right
sleep 0.5

xdotool windowactivate --sync "$terminal"
xdotool key F2
if [ "${DITHER:-no}" = yes ]; then answer_dither_question Return; else answer_dither_question Escape; fi
started_ns=$(date +%s%N)
wait_main_window_hidden

file_bytes() { # sizes of the regular files in a folder, added up
  [ -d "$1" ] || { echo 0; return 0; }
  find "$1" -maxdepth 1 -type f -printf '%s\n' 2>/dev/null | awk '{s += $1} END{print s + 0}'
}
clock_ticks=$(getconf CLK_TCK)
printf 'minute\trss_kb\thwm_kb\tcpu_s\tload1\tload5\trecovered_bytes\tthreads\n' >"$OUT/soak.tsv"
sample() {
  local rss hwm threads cpu
  rss=$(awk '/^VmRSS/{print $2}' /proc/"$program_pid"/status)
  # utime and stime: fields 14 and 15 of stat, counted after the command's closing bracket.
  cpu=$(sed 's/.*) //' /proc/"$program_pid"/stat | awk -v hz="$clock_ticks" '{printf "%.1f", ($12 + $13) / hz}')
  hwm=$(awk '/^VmHWM/{print $2}' /proc/"$program_pid"/status)
  threads=$(awk '/^Threads/{print $2}' /proc/"$program_pid"/status)
  read -r l1 l5 _ </proc/loadavg
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$rss" "$hwm" "$cpu" "$l1" "$l5" \
    "$(file_bytes "$recovered_dir")" "$threads" | tee -a "$OUT/soak.tsv"
}
sample 0
for m in $(seq "$minutes"); do
  # Sleep to the minute mark counted from the start, so the samples do not drift.
  target=$(( started_ns + m * 60 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$target" ]; do sleep 1; done
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the recording (minute $m)"
  sample "$m"
done

xdotool key F3
stopped_ns=$(date +%s%N)
recovered_before_save=$(file_bytes "$recovered_dir")
dialog=$(wait_window '^保存录象图片$' 60) || fail "the save dialog did not appear"
dialog_ms=$(( ($(date +%s%N) - stopped_ns) / 1000000 ))
submit_path "$dialog" "$gif"
saved_ns=$(date +%s%N)
# The file appears by rename once it is whole; then the progress window goes.
for _ in $(seq 36000); do [ -s "$gif" ] && break; sleep 0.1; done
[ -s "$gif" ] || fail "no file at $gif an hour after saving"
for _ in $(seq 6000); do xdotool search --onlyvisible --name '^正在保存录象$' >/dev/null 2>&1 || break; sleep 0.1; done
done_ns=$(date +%s%N)
rss_after_save=$(awk '/^VmRSS/{print $2}' /proc/"$program_pid"/status)
sleep 2
recovered_after_save=$(file_bytes "$recovered_dir")
close_program

walk_started=$(date +%s%N)
facts=$("$TOOLS/gifwalk" "$gif") || fail "giflib cannot decode $gif whole"
walk_ms=$(( ($(date +%s%N) - walk_started) / 1000000 ))
frames=$(echo "$facts" | awk '/^frames /{print $2}')
delay_total=$(echo "$facts" | awk '/^delay_cs_total /{print $2}')
recorded_ms=$(( (stopped_ns - started_ns) / 1000000 ))
ticks_due=$(( recorded_ms / interval_ms ))
ticks_run=$(( delay_total / frame_delay_cs ))
{
  echo "recorded_ms $recorded_ms"
  echo "ticks_run $ticks_run ticks_due $ticks_due ratio $(awk -v a="$ticks_run" -v b="$ticks_due" 'BEGIN{printf "%.4f", a / b}')"
  echo "$facts"
  echo "decode_ms $walk_ms"
  echo "gif_bytes $(stat -c %s "$gif")"
  echo "recovered_bytes_before_save $recovered_before_save after_save $recovered_after_save"
  echo "stop_to_save_dialog_ms $dialog_ms"
  echo "save_ms_from_name $(( (done_ns - saved_ns) / 1000000 ))"
  echo "rss_kb_after_save $rss_after_save"
} | tee "$OUT/soak-result.txt"
grep -qx 'screen 1280 720' <<<"$facts" || fail "not 1280x720"
echo "PASS: soak of $minutes minutes; per-minute figures in $OUT/soak.tsv"
