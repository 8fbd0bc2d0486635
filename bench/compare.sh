#!/usr/bin/env bash
# Encodes one clip (a folder of 000001.png ... and delays.txt) with gifbench
# and with the encoders a user would pick instead, in one run, and prints one
# table: bytes, CPU seconds, peak RSS, mean SSIM / PSNR against the frames.
#
#   bench/compare.sh CLIP_DIR        (RUNS=3 by default; BUILD=build folder)
#
# Every encoder runs at the corpus' constant 10 frames/s, which is also the
# grid the quality is measured on. Run bench/setup.sh once first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clip_dir=$(cd "${1:?usage: compare.sh CLIP_DIR}" && pwd)
clip=$(basename "$clip_dir")
build=${BUILD:-$here/../build}
gifbench=$(cd "$build" && pwd)/gifbench
gifski=$here/.peers/node_modules/gifski/bin/debian/gifski
[ -x "$gifbench" ] || { echo "no $gifbench: build the project first" >&2; exit 1; }
[ -x "$gifski" ] || { echo "no gifski: run bench/setup.sh" >&2; exit 1; }

export OUTROOT=${OUTROOT:-$(mktemp -d /tmp/ostrel-compare.XXXXXX)}
export RESULTS=$OUTROOT/results.tsv
export CORPUS=$(dirname "$clip_dir")
export RUNS=${RUNS:-3}
ff_two_pass='ffmpeg -nostdin -v error -y -framerate {fps} -i {in_dir}/%06d.png -vf palettegen=stats_mode=diff {tmp}/pal.png && ffmpeg -nostdin -v error -y -framerate {fps} -i {in_dir}/%06d.png -i {tmp}/pal.png -lavfi paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle'

run() { bash "$here/measure.sh" "$1" "$2" "$clip" >/dev/null; }
run ours "$gifbench --frames {in_dir} --out {out} --fps {fps}"
run ours-dither "$gifbench --frames {in_dir} --out {out} --fps {fps} --dither"
run ffmpeg-2pass "$ff_two_pass {out}"
run ffmpeg+gifsicle-O3 "$ff_two_pass {tmp}/ff.gif && gifsicle -O3 {tmp}/ff.gif -o {out}"
run gifski-Q90 "$gifski -Q 90 -r {fps} -W {w} -H {h} -o {out} {in_dir}/*.png"

awk -F'\t' -v clip="$clip" '
  NR == 1 { next }
  { name[NR] = $1; bytes[NR] = $9; cpu[NR] = $7; rss[NR] = $8; ssim[NR] = $12; psnr[NR] = $10; st[NR] = $15; n = NR
    if ($1 == "ffmpeg-2pass") ffcpu = $7
    if (($1 == "ffmpeg+gifsicle-O3" || $1 == "gifski-Q90") && (best == "" || $9 < best)) best = $9 }
  END {
    printf "%-12s %-20s %11s %8s %8s %8s %8s %8s  %s\n", "clip", "encoder", "bytes", "vs_best", "cpu_s", "vs_ff", "rss_mib", "ssim", "psnr"
    for (i = 2; i <= n; i++)
      printf "%-12s %-20s %11d %8.3f %8.2f %8.2f %8.1f %8s %8s%s\n", clip, name[i], bytes[i], bytes[i] / best, cpu[i],
             cpu[i] / ffcpu, rss[i], ssim[i], psnr[i], (st[i] == "ok" ? "" : "  " st[i])
  }' "$RESULTS"
