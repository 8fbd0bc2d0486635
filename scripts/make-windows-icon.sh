#!/usr/bin/env bash
# Makes the Windows program's icon from the application's SVG icon: one .ico
# with the sizes Windows asks for (16-64 for menus, title bars and lists, 256
# for large Explorer views, stored as PNG as Windows expects at that size).
#
#   make-windows-icon.sh ICON.svg OUTPUT.ico
set -euo pipefail
svg=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 64 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$work/$size.png" "$svg"
done
icotool --create --output "$ico.part" \
  "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" --raw="$work/256.png"
mv "$ico.part" "$ico"
