#!/usr/bin/env bash
# The main window as Windows shows it: its exact caption, a fixed frame around
# a 353x179 client area, every control where it is designed with its text and
# initial state (read through user32 by another program), the red read-outs,
# a slider read-out following the keyboard, and a clean exit on Alt+F4.
#   main_window.sh EXE TOOLS_DIR WINTOOLS_DIR OUTPUT_DIR   (in the Wine session)
set -euo pipefail
EXE=$1 TOOLS=$2 WINTOOLS=$3 OUT=$4
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"

launched=$(date +%s%N)
start_program
echo "the main window appeared $(( ($(date +%s%N) - launched) / 1000000 )) ms after the launch under Wine"

read -r _ _ width height < <(geometry_of "$main_window")
[ "$width x $height" = "353 x 179" ] || fail "client area $width x $height, not 353 x 179"

# Controls inside 分组框1 are placed from its corner at (4, 3).
expected='window|client 353x179|fixed
group|4,3,346,124|设置|enabled
label|10,16,43,24|帧延迟：|enabled
label|53,15,26,24|50|enabled
slider|78,18,270,16||enabled 1..1000@50
label|10,44,41,24|录延迟：|enabled
label|51,44,31,24|500|enabled
slider|78,47,270,16||enabled 1..1000@500
check|9,72,80,24|录制时隐藏|enabled ticked
radio|89,72,86,24|单帧BMP保存|enabled ticked
radio|174,72,92,24|单帧JPG保存|enabled unticked
radio|259,72,86,24|单帧GIF保存|enabled unticked
check|9,97,72,24|提示|enabled ticked
check|57,96,71,24|抖动算法|enabled unticked
check|130,96,69,24|录制光标|enabled ticked
check|211,96,69,24|循环播放|enabled ticked
check|291,96,48,24|截图|enabled unticked
push|3,136,82,30|开始录象(&F2)|enabled
push|91,136,82,30|停止录象(&F3)|disabled
push|179,136,82,30|保存图片(&S)|enabled
push|266,136,82,30|选择区域|enabled'
report=$(run_tool window_report.exe "$caption") || fail "window_report found no window '$caption'"
echo "$report" >"$OUT/controls.txt"
diff <(echo "$expected" | sort) <(echo "$report" | sort) || fail "the controls differ from the design (< designed, > shown)"

# The two read-outs are red: some of their text pixels are pure enough.
read -r ox oy < <(client_origin)
red_pixels() { # X Y W H in client coordinates
  import -window root -crop "$3x$4+$((ox + $1))+$((oy + $2))" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 { if ($3 + 0 >= 180 && $4 + 0 <= 90 && $5 + 0 <= 90) n++ } END { print n + 0 }'
}
for readout in "53 15 26 24" "51 44 31 24"; do
  # shellcheck disable=SC2086
  n=$(red_pixels $readout)
  [ "$n" -ge 5 ] || fail "the read-out at $readout shows $n red pixels"
done
[ "$(red_pixels 10 16 43 24)" -eq 0 ] || fail "the label 帧延迟： is not black"

# Every part of the client area is painted: a fresh X window is black where
# nothing draws, and no text or line of the design has a black run this long.
longest_black_run=$(import -window root -crop "353x179+$ox+$oy" +repage -depth 8 txt:- 2>/dev/null |
  awk -F'[(),:]' 'NR > 1 { y = $2 + 0; if (y != row) run = 0; row = y
                           if ($4 + 0 <= 16 && $5 + 0 <= 16 && $6 + 0 <= 16) { if (++run > most) most = run } else run = 0 }
                  END { print most + 0 }')
[ "$longest_black_run" -lt 40 ] || fail "unpainted (black) runs of $longest_black_run pixels in the client area"

# 滑块条2 at its right end (End on the focused slider) reads 1000, at its left end 1.
click_client $((78 + 135)) $((47 + 8))
xdotool key --window "$main_window" End
sleep 0.5
run_tool window_report.exe "$caption" | grep -qx 'label|51,44,31,24|1000|enabled' || fail "标签2 does not read 1000 at the right end"
xdotool key --window "$main_window" Home
sleep 0.5
run_tool window_report.exe "$caption" | grep -qx 'label|51,44,31,24|1|enabled' || fail "标签2 does not read 1 at the left end"
run_tool window_report.exe "$caption" | grep -qx 'slider|78,47,270,16||enabled 1..1000@1' || fail "滑块条2 is not at 1"

import -window root "$OUT/main-window.png"
close_program
echo "PASS: the main window is as designed"
