#!/usr/bin/env bash
# Saving where the file cannot go: onto a full disk, into a read-only folder,
# into a folder removed while the dialog is open. Each time an error box says
# so, nothing (not even a temporary file) is left in the target, and the
# recording stays: "保存图片" finally saves the same recording elsewhere.
# Mounts two small tmpfs, so it runs as root (as CI does).
#   save_faults.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3/save-faults
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a tmpfs needs root"; exit 77; }
rm -rf "$OUT"
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/message_boxes.sh"
export XDG_DATA_HOME=$OUT/data
recovered="$XDG_DATA_HOME/Ostrel Gif Maker/recovered"
full=$OUT/full read_only=$OUT/read-only gone=$OUT/gone
mounted=()
unmount_all() { for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done; }
trap 'cleanup_processes; unmount_all' EXIT
mkdir -p "$full" "$read_only" "$gone"
mount -t tmpfs -o size=64k tmpfs "$full" && mounted+=("$full")
mount -t tmpfs -o size=64k,ro tmpfs "$read_only" && mounted+=("$read_only")
# Fill the small disk to the last block: no recording fits.
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
[ "$(df --output=avail "$full" | tail -n 1)" -lt 8 ] || fail "the tmpfs is not full"

"$TOOLS/patternwindow" 1500 800 200 150 300 &
pids+=($!)
start_program
record_shown 3
dialog=$(wait_window '^保存录象图片$' 30) || fail "the save dialog did not appear"

# expect_refused DIALOG PATH FOLDER : the name is given, an error box comes,
# and FOLDER holds no more than it held before.
expect_refused() {
  local before box
  before=$(ls -A "$3" 2>/dev/null || true)
  submit_path "$1" "$2"
  box=$(wait_box '^保存录象图片$' "$1" 60) || fail "no error box after saving to $2"
  dismiss_box "$box"
  xwininfo -id "$1" 2>/dev/null | grep -q IsViewable && fail "the save dialog stays after $2"
  [ "$(ls -A "$3" 2>/dev/null || true)" = "$before" ] || fail "left in $3: $(ls -A "$3" | tr '\n' ' ')"
  kill -0 "$program_pid" || fail "the program ended"
  [ -n "$(ls -A "$recovered" 2>/dev/null)" ] || fail "the recording's own file went with a failed save"
  echo "refused with an error box: $2"
}
open_save_dialog() {
  click_client $((179 + 41)) $((136 + 15))  # 按钮3 "保存图片"
  wait_window '^保存录象图片$' 30 || fail "the save dialog did not appear from 保存图片"
}

expect_refused "$dialog" "$full/recording.gif" "$full"
dialog=$(open_save_dialog) || fail "no save dialog"
expect_refused "$dialog" "$read_only/recording.gif" "$read_only"

# The folder goes while the dialog shows it.
dialog=$(open_save_dialog) || fail "no save dialog"
# Typed only once the dialog has the focus: keys sent earlier are lost and
# the dialog would take what is left of the path as a file name.
submit_folder() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_focus "$1" || fail "the save dialog did not get the keyboard focus"
  xdotool type --delay 5 "$2/"
  press_keys "$1" Return
  sleep 0.5
}
submit_folder "$dialog" "$gone"
rmdir "$gone"
expect_refused "$dialog" "recording.gif" "$OUT"
[ -e "$gone" ] && fail "the removed folder came back"

# The same recording: as many frames as its own file kept through the failures.
kept_frames=$("$TOOLS/gifdump" "$recovered"/*.gif | awk '/^frames /{print $2}')
rescued="$OUT/rescued.gif"
dialog=$(open_save_dialog) || fail "no save dialog"
submit_path "$dialog" "$rescued"
for _ in $(seq 300); do [ -s "$rescued" ] && break; sleep 0.1; done
check_recording "$rescued"
saved_frames=$("$TOOLS/gifdump" "$rescued" | awk '/^frames /{print $2}')
[ "$saved_frames" = "$kept_frames" ] || fail "saved $saved_frames frames of the $kept_frames recorded"
ls "$OUT" | grep -q '\.tmp$' && fail "a temporary file stays in $OUT"
close_program
echo "PASS: full disk, read-only folder and a vanished folder refused with a message; the recording saved afterwards"
