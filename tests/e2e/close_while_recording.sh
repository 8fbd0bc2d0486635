#!/usr/bin/env bash
# Closing the main window during a recording ends the program at once with
# exit code 0: no save dialog, nothing left running.
#   close_while_recording.sh PROGRAM TOOLS_DIR OUTPUT_DIR   (under X with a WM)
set -euo pipefail
PROGRAM=$1 TOOLS=$2 OUT=$3
mkdir -p "$OUT"
source "$(dirname "$0")/lib.sh"
start_program
click_hide_checkbox
click_start_button
answer_dither_question Escape
sleep 2
close_program
xdotool search --name '^保存录象图片$' >/dev/null 2>&1 && fail "a save dialog appeared"
echo "PASS: closed during a recording, exit code 0"
