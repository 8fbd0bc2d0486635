#!/usr/bin/env bash
# Records benchmark clips of kinds the shared corpus has too few of, each on
# a private Xvfb server, as PNG frames + delays.txt (the corpus format):
#
#   bench/clips/record.sh [CLIP ...]      (default: every clip below)
#
# Clips go to $OSTREL_CLIPS (default /work/clips), one folder each, with a
# README.md naming the TUNE and HELD-OUT sets: tune the encoder on TUNE only,
# and check on HELD-OUT that what was tuned carries over. The folders are big
# and stay out of the repository; measure them with
#   CORPUS=$OSTREL_CLIPS bench/compare.sh
#
# Every frame is one scripted step (a wheel turn, a key, a mouse move) and then
# one grab of the screen, and each frame counts as 1/10 s: a recording does not
# depend on how busy the machine is. Packages: deps/apt-bench.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
pages=$here/pages

all_clips=(web-article photo-pan editor sheet-edit slideshow tui desktop-idle desktop-dark desktop-photo help-page report-page)
declare -A set=([web-article]=TUNE [photo-pan]=TUNE [editor]=TUNE [sheet-edit]=HELD-OUT [slideshow]=HELD-OUT [tui]=HELD-OUT [desktop-idle]=TUNE [desktop-dark]=HELD-OUT [desktop-photo]=HELD-OUT [help-page]=HELD-OUT [report-page]=HELD-OUT)
declare -A size=([web-article]=1280x720 [photo-pan]=800x600 [editor]=1280x720 [sheet-edit]=1280x720 [slideshow]=800x600 [tui]=800x600 [desktop-idle]=1280x720 [desktop-dark]=1280x720 [desktop-photo]=1280x720 [help-page]=1280x720 [report-page]=1280x720)
declare -A frames=([web-article]=100 [photo-pan]=90 [editor]=100 [sheet-edit]=100 [slideshow]=100 [tui]=100 [desktop-idle]=100 [desktop-dark]=100 [desktop-photo]=100 [help-page]=100 [report-page]=100)
declare -A about=(
  [web-article]="a long article in a browser window (tab strip, toolbar): headings, paragraphs, a checklist, a striped table, a syntax-coloured code block, a drawn picture with gradients, a note box; wheel scrolling in bursts with pauses"
  [photo-pan]="a photograph (mate-backgrounds Dune.jpg) in an image viewer: fitted, zoomed in step by step, dragged (panned) both ways, zoomed out"
  [editor]="vim in an xterm (256 colours, syntax on, line numbers, cursor line) on a C++ file: paging, typing a comment and a line, a completion pop-up menu, a command-line completion menu, moving the cursor"
  [sheet-edit]="a spreadsheet-like page in a browser app window: a formula bar, 14 columns x 160 rows of numbers with coloured headers and totals; cells clicked and typed into, scrolled down, sideways and back"
  [slideshow]="five photographs (mate-backgrounds) shown fitted on black with a caption bar, each held 1.5 s and cross-faded over 0.7 s into the next"
  [tui]="dialog in an xterm: a checklist ticked, a menu walked through, a long text scrolled line by line and by page, a yes/no box"
  [desktop-idle]="a still desktop: a smooth many-colour wallpaper (mate-backgrounds Ubuntu-Mate-Cold), a ticking analogue clock, an xterm where a few commands are typed; long stretches where only the clock moves"
  [desktop-dark]="the same scene on a nearly black smooth wallpaper (mate-backgrounds Ubuntu-Mate-Dark), the windows elsewhere"
  [desktop-photo]="the same scene on a photograph with bright smooth gradients (mate-backgrounds Aqua.jpg), the windows elsewhere"
  [report-page]="a report page in a browser window: a sticky menu bar, a photograph (mate-backgrounds Garden.jpg) as a banner, cards with shadows, a bar chart with gradients, a table with coloured badges, a line chart, a pie chart; wheel scrolling three notches at a time with pauses, a card hovered"
  [help-page]="a library's documentation page in a browser window (libjs-underscore's index.html: a fixed side bar, headings, prose, code samples); read by wheel scrolling and paging, with a link hovered"
)
help_page=/usr/share/doc/libjs-underscore/index.html
photos=(/usr/share/backgrounds/mate/nature/{Dune,RainDrops,Storm,TwoWings,LadyBird}.jpg)
declare -A wallpaper=([desktop-idle]=/usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png
  [desktop-dark]=/usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Dark-no-logo.png
  [desktop-photo]=/usr/share/backgrounds/mate/nature/Aqua.jpg)
# Where the xterm and the clock stand on each desktop.
declare -A desk_xterm=([desktop-idle]=+48+48 [desktop-dark]=+420+300 [desktop-photo]=+600+80)
declare -A desk_clock=([desktop-idle]=-24+24 [desktop-dark]=+40+40 [desktop-photo]=+60+480)

# ---- inside the X server: one scene ----------------------------------------
started=()
end_started() { for p in "${started[@]}"; do kill -- "-$p" 2>/dev/null || true; done; }
start() { setsid "$@" >>"$dir/.log/apps.log" 2>&1 & started+=($!); }
wait_window() { # CLASS: prints the first visible window of that class
  local w _
  # Polling, because a search walks windows that may vanish under it.
  for _ in $(seq 120); do
    w=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | head -n 1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.5
  done
  echo "no $1 window" >&2
  return 1
}
shoot() { import -window root -strip -depth 8 "png24:$dir/$(printf %06d "$1").png"; }
settle_s=0.3
key() { xdotool key --delay 0 "$@"; }
type_text() { xdotool type --delay 0 -- "$1"; }
wheel() { xdotool click --repeat "$2" --delay 0 "$1"; } # BUTTON COUNT: 4 up, 5 down, 6/7 left/right
chromium_cmd=(chromium --no-sandbox --test-type --no-first-run --no-default-browser-check --disable-gpu
  --disable-smooth-scrolling --disable-features=Translate,MediaRouter --password-store=basic --window-position=0,0)

step_web-article() {
  local i=$1 c=$(( ($1 - 10) % 16 ))
  [ "$i" -eq 1 ] && xdotool mousemove 700 420
  if [ "$i" -gt 10 ] && [ "$c" -lt 5 ]; then wheel 5 $(( c % 2 + 1 )); fi
  [ "$i" -eq 58 ] && xdotool mousemove 520 380 || true
}
step_report-page() {
  local i=$1
  [ "$i" -eq 1 ] && xdotool mousemove 640 200
  if [ "$i" -gt 8 ] && [ $(( i % 8 )) -eq 0 ]; then wheel 5 3; fi
  [ "$i" -eq 30 ] && xdotool mousemove 300 420
  [ "$i" -eq 33 ] && xdotool mousemove 640 560 || true
}
step_help-page() {
  local i=$1
  [ "$i" -eq 1 ] && xdotool mousemove 900 400
  if [ "$i" -gt 6 ] && [ $(( i % 9 )) -lt 3 ]; then wheel 5 2; fi
  [ "$i" -eq 40 ] && key Next
  [ "$i" -eq 70 ] && key Next
  [ "$i" -eq 55 ] && xdotool mousemove 120 300 || true
}
step_photo-pan() {
  local i=$1
  [ "$i" -eq 1 ] && xdotool mousemove 400 300
  if [ "$i" -ge 9 ] && [ "$i" -le 24 ] && [ $((i % 3)) -eq 0 ]; then key KP_Add; fi
  [ "$i" -eq 26 ] && xdotool mousedown 1
  if [ "$i" -gt 26 ] && [ "$i" -le 50 ]; then xdotool mousemove_relative -- -9 -5; fi
  if [ "$i" -gt 50 ] && [ "$i" -le 66 ]; then xdotool mousemove_relative -- 14 7; fi
  [ "$i" -eq 67 ] && xdotool mouseup 1
  if [ "$i" -ge 70 ] && [ "$i" -le 84 ] && [ $((i % 3)) -eq 0 ]; then key KP_Subtract; fi
  true
}
editor_comment="// frames are read in the order of their names"
step_editor() {
  local i=$1
  case $i in
    1) xdotool mousemove 1270 710 ;;
    9 | 15) key ctrl+f ;;
    21) key o ;;
    4[0-6] | 3? | 2[2-9]) local k=$(( (i - 22) * 2 )); type_text "${editor_comment:$k:2}" ;;
    47) key Return ;;
    48) type_text "  int " ;;
    49) type_text "pr" ;;
    50 | 52 | 54 | 56) key ctrl+n ;;
    58) key ctrl+y ;;
    59) key Escape ;;
    61 | 65) key ctrl+d ;;
    69) key ctrl+u ;;
    72) key colon ;;
    73) type_text "colo" ;;
    74) key space ;;
    75 | 77 | 79) key Tab ;;
    81) key Escape ;;
    84) type_text "gg" ;;
    8[6-9] | 9[0-6]) key j ;;
  esac
}
cell() { xdotool mousemove $((42 + $1 * 105 + 50)) $((27 + 22 + $2 * 22 + 10)) click 1; } # COLUMN(0=A) ROW(0=1)
step_sheet-edit() {
  local i=$1
  case $i in
    1) xdotool mousemove 900 500 ;;
    8) cell 2 4 ;;
    9) key ctrl+a ;;
    1[0-6]) type_text "${sheet_value:$((i - 10)):1}" ;;
    18) cell 3 4 ;;
    19) key ctrl+a ;;
    2[0-3]) type_text "${sheet_minus:$((i - 20)):1}" ;;
    26 | 28 | 30 | 32 | 34 | 40 | 42 | 44) wheel 5 3 ;;
    50) cell 1 9 ;;
    51) key ctrl+a ;;
    5[2-9] | 6[0-4]) type_text "${sheet_formula:$((i - 52)):1}" ;;
    68 | 70 | 72) xdotool keydown shift click 5 keyup shift ;;
    78 | 80 | 82) xdotool keydown shift click 4 keyup shift ;;
    86 | 88 | 90 | 92) wheel 4 4 ;;
  esac
}
sheet_value=1234.50 sheet_minus=-87 sheet_formula="=SUM(B2:B19)"
step_slideshow() {
  [ "$1" -eq 1 ] && xdotool mousemove 790 590
  key n
}
step_tui() {
  local i=$1
  case $i in
    1) xdotool mousemove 790 590 ;;
    6 | 8 | 12 | 16) key Down ;;
    7 | 10 | 14 | 17) key space ;;
    21 | 41 | 81) key Return ;;
    2[7-9] | 3[0-9]) [ $((i % 2)) -eq 1 ] && key Down || true ;;
    4[7-9] | [5-7]?) if [ $((i % 8)) -eq 0 ]; then key Next; else key Down; fi ;;
    8[4-9]) key Tab ;;
  esac
}

step_desktop() {
  case $1 in
    1) xdotool mousemove "$2" "$3" ;; # over the xterm: without a window manager, focus follows the pointer
    20) type_text "ls /usr/share | head -n 12"; key Return ;;
    50) type_text "df -h /"; key Return ;;
    75) type_text "date"; key Return ;;
  esac
}

tui_script() {
  cat <<'EOF'
export DIALOGRC=
b="Ostrel benchmark clip"
dialog --backtitle "$b" --title " Components " --checklist "Choose what to install. Space ticks an item." 18 64 9 \
  core "Recorder and encoder" on docs "Manual and examples" off fonts "Extra fonts" off lang "Translations" on \
  tools "Command-line tools" off theme "Dark theme" off shots "Screenshot helper" on sample "Sample clips" off 2>/dev/null
dialog --backtitle "$b" --title " Frame rate " --menu "How many frames a second?" 18 64 9 \
  5 "slides and documents" 10 "most screen recordings" 15 "smooth pointer moves" 20 "scrolling pages" \
  25 "short animations" 30 "video" 50 "the finest a GIF shows" 2>/dev/null
dialog --backtitle "$b" --title " Licence " --textbox /usr/share/common-licenses/GPL-3 22 76
dialog --backtitle "$b" --title " Done " --yesno "Install the chosen components now?" 8 50
sleep 60
EOF
}

scene() { # NAME DIR
  local name=$1 w h win
  dir=$2
  IFS=x read -r w h <<<"${size[$name]}"
  mkdir -p "$dir/.log"
  trap end_started EXIT
  case $name in
    web-article)
      start "${chromium_cmd[@]}" --user-data-dir="$dir/.log/profile" --window-size="$w,$h" "file://$pages/article.html"
      wait_window chromium >/dev/null; sleep 6 ;;
    report-page)
      start "${chromium_cmd[@]}" --user-data-dir="$dir/.log/profile" --window-size="$w,$h" "file://$pages/report.html"
      wait_window chromium >/dev/null; sleep 6 ;;
    help-page)
      start "${chromium_cmd[@]}" --user-data-dir="$dir/.log/profile" --window-size="$w,$h" "file://$help_page"
      wait_window chromium >/dev/null; sleep 6 ;;
    sheet-edit)
      start "${chromium_cmd[@]}" --user-data-dir="$dir/.log/profile" --window-size="$w,$h" --app="file://$pages/sheet.html"
      wait_window chromium >/dev/null; sleep 6 ;;
    slideshow)
      local list
      list=$(IFS='|'; echo "${photos[*]}")
      start "${chromium_cmd[@]}" --user-data-dir="$dir/.log/profile" --window-size="$w,$h" --app="file://$pages/slides.html?$list"
      wait_window chromium >/dev/null; sleep 6 ;;
    photo-pan)
      start feh --geometry "${w}x$h+0+0" --image-bg black --scale-down --title photo "${photos[0]}"
      wait_window feh >/dev/null; sleep 2 ;;
    editor)
      cp "$repo/bench/gifbench.cpp" "$dir/.log/gifbench.cpp"
      start xterm -fa "DejaVu Sans Mono" -fs 11 -bg "#1c1c1c" -fg "#d0d0d0" -tn xterm-256color -geometry +0+0 \
        -e vim -N -u NONE -i NONE -n -c "syntax on" -c "set number cursorline wildmenu t_Co=256 complete=." \
        -c "colorscheme desert" "$dir/.log/gifbench.cpp"
      win=$(wait_window xterm); xdotool windowsize "$win" "$w" "$h"; sleep 2 ;;
    tui)
      tui_script >"$dir/.log/tui.sh"
      start xterm -fa "DejaVu Sans Mono" -fs 11 -tn xterm-256color -geometry +0+0 -e bash "$dir/.log/tui.sh"
      win=$(wait_window xterm); xdotool windowsize "$win" "$w" "$h"; sleep 2 ;;
    desktop-*)
      feh --no-fehbg --bg-fill "${wallpaper[$name]}"
      start xclock -analog -update 1 -geometry "150x150${desk_clock[$name]}"
      start xterm -fa "DejaVu Sans Mono" -fs 10 -geometry "80x18${desk_xterm[$name]}" -e env PS1='user@desk:~$ ' bash --norc --noprofile
      wait_window xclock >/dev/null; wait_window xterm >/dev/null; sleep 2 ;;
  esac
  local n=${frames[$name]} i
  : >"$dir/delays.txt"
  for ((i = 1; i <= n; i++)); do
    case $name in
      desktop-*) IFS=+ read -r _ x y <<<"${desk_xterm[$name]}"; step_desktop "$i" $((x + 200)) $((y + 100)) ;;
      *) "step_$name" "$i" ;;
    esac
    sleep "$settle_s"
    shoot "$i"
    echo 10 >>"$dir/delays.txt"
  done
}

if [ "${1:-}" = --scene ]; then
  scene "$2" "$3"
  exit
fi

# ---- outside: one X server per clip, then the README -----------------------
out=${OSTREL_CLIPS:-/work/clips}
clips=("$@")
[ ${#clips[@]} -gt 0 ] || clips=("${all_clips[@]}")
for c in "${clips[@]}"; do [ -n "${size[$c]:-}" ] || { echo "unknown clip $c (known: ${all_clips[*]})" >&2; exit 2; }; done
for p in "${photos[@]}" "${wallpaper[@]}" "$help_page"; do [ -f "$p" ] || { echo "no $p: install deps/apt-bench.txt" >&2; exit 1; }; done
mkdir -p "$out"
for c in "${clips[@]}"; do
  echo "recording $c" >&2
  rm -rf "$out/$c.part"
  "$repo/tests/support/with-x-server.sh" --size "${size[$c]}" -- "$0" --scene "$c" "$out/$c.part"
  # A browser's last children may still write into their profile for a moment.
  for _ in 1 2 3 4 5; do rm -rf "$out/$c.part/.log" 2>/dev/null && break; sleep 1; done
  rm -rf "$out/$c.part/.log" "$out/$c"
  mv "$out/$c.part" "$out/$c"
done

{
  echo "# Benchmark clips recorded by bench/clips/record.sh"
  echo
  echo "Recorded on a private Xvfb server, one scripted step and one screen grab per frame; every frame lasts 1/10 s."
  echo "Frames are 24-bit RGB PNGs \`000001.png\`…, \`delays.txt\` has one delay per frame in 1/100 s."
  echo "Tune the encoder on the TUNE clips only; the HELD-OUT clips check that what was tuned carries over."
  echo "Re-record with \`bench/clips/record.sh [CLIP...]\` (OSTREL_CLIPS=$out); measure with \`CORPUS=$out bench/compare.sh\`."
  echo
  echo "| clip | set | size | frames | content |"
  echo "|---|---|---|---|---|"
  for c in "${all_clips[@]}"; do
    [ -d "$out/$c" ] || continue
    echo "| $c | ${set[$c]} | ${size[$c]} | $(ls "$out/$c"/[0-9]*.png | wc -l) | ${about[$c]} |"
  done
} >"$out/README.md"
cat "$out/README.md"
