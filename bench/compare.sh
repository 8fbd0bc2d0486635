#!/usr/bin/env bash
# Encodes clips (folders of 000001.png ... and delays.txt) with gifbench and
# with every setting of the encoders a user would pick instead, and prints,
# per clip, where we stand against the best of them:
#
#   bench/compare.sh [--rerun-peers] [CLIP ...]
#
# A CLIP is a folder, or the name of a folder in $CORPUS; with none, every clip
# folder in $CORPUS. Environment:
#   CORPUS      folder of clips (default /work/shared/corpus)
#   BUILD       build folder holding gifbench (default build)
#   RUNS        runs of ours per clip, median CPU (default 3)
#   PEER_RUNS   runs of each peer setting on a cache miss (default $RUNS)
#   GRID        quality samples per second (default 50: every 2/100 s, so the
#               half-drawn states of a frame stored as several images count)
#   PEER_CACHE  TSV of peer results (default bench/results/peers.tsv)
#   DITHER      0: ours with --dither is not run (its columns show 0)
#   PEERS       peer settings to run, by name (default all of them), e.g.
#               "ff-bayer ff-none ff-none+O3": the reference and, on every
#               clip so far, the best peer, for a clip recorded again whose
#               frames no longer match the cache
#
# Peers: FFmpeg two-pass (palettegen stats_mode=diff, paletteuse with bayer 5,
# none or sierra2_4a dithering, diff_mode=rectangle), each alone and through
# gifsicle -O3 and -O3 --lossy=20/40/80; gifski -Q 50/70/90. Their results do
# not depend on our encoder, so they are cached by clip, setting, a hash of
# the clip's frames, the grid and a hash of the command; --rerun-peers
# measures them again. Every encoder runs at the corpus' 10 frames/s.
#
# The reference is the higher SSIM of FFmpeg two-pass bayer / none; the best
# peer is the smallest file of any peer setting at or above it. ratio = ours'
# bytes / best peer's; margin = ours' SSIM - the reference; cpu = ours' CPU /
# FFmpeg two-pass bayer's. Run bench/setup.sh once first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

rerun_peers=no
clip_args=()
for arg in "$@"; do
  case $arg in
    --rerun-peers) rerun_peers=yes ;;
    -h | --help) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) clip_args+=("$arg") ;;
  esac
done

corpus=${CORPUS:-/work/shared/corpus}
build=${BUILD:-$here/../build}
gifbench=$(cd "$build" && pwd)/gifbench
gifski=$here/.peers/node_modules/gifski/bin/debian/gifski
[ -x "$gifbench" ] || { echo "no $gifbench: build the project first" >&2; exit 1; }
[ -x "$gifski" ] || { echo "no gifski: run bench/setup.sh" >&2; exit 1; }
command -v gifsicle >/dev/null || { echo "no gifsicle: run bench/setup.sh" >&2; exit 1; }

clip_dirs=()
if [ ${#clip_args[@]} -eq 0 ]; then
  for d in "$corpus"/*/; do [ -f "$d/delays.txt" ] && clip_dirs+=("$(cd "$d" && pwd)"); done
else
  for c in "${clip_args[@]}"; do
    if [ -d "$c" ]; then clip_dirs+=("$(cd "$c" && pwd)"); else clip_dirs+=("$(cd "$corpus/$c" && pwd)"); fi
  done
fi
[ ${#clip_dirs[@]} -gt 0 ] || { echo "no clips in $corpus" >&2; exit 1; }

export GRID=${GRID:-50}
export OUTROOT=${OUTROOT:-$(mktemp -d /tmp/ostrel-compare.XXXXXX)}
mkdir -p "$OUTROOT"
runs=${RUNS:-3}
peer_runs=${PEER_RUNS:-$runs}
peer_cache=${PEER_CACHE:-$here/results/peers.tsv}
rows=$OUTROOT/rows.tsv # clip, cached?, then one measure.sh row
: >"$rows"
mkdir -p "$(dirname "$peer_cache")"
[ -s "$peer_cache" ] || printf 'clip\tsetting\tframes_sha\tgrid\tcmd_sha\tencoder\tclip_name\tframes\tsize\twall_s_median\twall_s_runs\tcpu_s_median\trss_mib_max\tbytes\tpsnr_mean\tpsnr_glob\tssim_mean\tframes_compared\tgif_frames\tstatus\n' >"$peer_cache"

# Peer settings in the order they are listed; a name with +O3 pipes the
# FFmpeg output through gifsicle, timed as one command. When that FFmpeg
# setting was just measured, its GIF is reused and its time added instead of
# encoding it again (peer_tail holds the gifsicle part).
peer_names=()
declare -A peer_cmd peer_tail
add_peer() { peer_names+=("$1"); peer_cmd[$1]=$2; }
ff_two_pass() { # DITHER OUT
  echo "ffmpeg -nostdin -v error -y -framerate {fps} -i {in_dir}/%06d.png -vf palettegen=stats_mode=diff {tmp}/pal.png &&" \
    "ffmpeg -nostdin -v error -y -framerate {fps} -i {in_dir}/%06d.png -i {tmp}/pal.png -lavfi paletteuse=dither=$1:diff_mode=rectangle $2"
}
for dither in bayer none sierra2_4a; do
  opt=$dither
  [ "$dither" = bayer ] && opt=bayer:bayer_scale=5
  add_peer "ff-$dither" "$(ff_two_pass "$opt" {out})"
  for lossy in 0 20 40 80; do
    name=ff-$dither+O3 tail="gifsicle -O3 {tmp}/ff.gif -o {out}"
    [ $lossy = 0 ] || name=$name-lossy$lossy tail="gifsicle -O3 --lossy=$lossy {tmp}/ff.gif -o {out}"
    add_peer "$name" "$(ff_two_pass "$opt" {tmp}/ff.gif) && $tail"
    peer_tail[$name]=$tail
  done
done
for q in 50 70 90; do add_peer "gifski-Q$q" "$gifski -Q $q -r {fps} -W {w} -H {h} -o {out} {in_dir}/*.png"; done
if [ -n "${PEERS:-}" ]; then
  for name in $PEERS; do
    [ -n "${peer_cmd[$name]:-}" ] || { echo "unknown peer setting $name (one of: ${peer_names[*]})" >&2; exit 2; }
  done
  read -r -a peer_names <<<"$PEERS"
fi

# One measure.sh run; prints its result row.
measure() { # NAME TEMPLATE CLIP_DIR RUNS
  local results=$OUTROOT/one.tsv
  rm -f "$results"
  CORPUS=$(dirname "$3") RUNS=$4 RESULTS=$results bash "$here/measure.sh" "$1" "$2" "$(basename "$3")" >/dev/null
  tail -n 1 "$results"
}
sha16() { sha1sum | cut -c1-16; }

# ROW SOURCE_ROW: ROW with SOURCE_ROW's wall and CPU added, the larger RSS.
add_source_time() {
  awk -F'\t' -v OFS='\t' -v src="$2" 'BEGIN { split(src, s, "\t") }
    { $5 += s[5]; $7 += s[7]; if (s[8] > $8) $8 = s[8]; print }' <<<"$1"
}

declare -A fresh # clip/setting -> row measured in this run
for clip_dir in "${clip_dirs[@]}"; do
  clip=$(basename "$clip_dir")
  frames_sha=$(cat "$clip_dir"/[0-9]*.png "$clip_dir/delays.txt" | sha16)
  for name in "${peer_names[@]}"; do
    cmd=${peer_cmd[$name]}
    cmd_sha=$(printf '%s' "${cmd//$gifski/gifski}" | sha16)
    key=$(printf '%s\t%s\t%s\t%s\t%s' "$clip" "$name" "$frames_sha" "$GRID" "$cmd_sha")
    row=""
    if [ "$rerun_peers" = no ]; then
      row=$(awk -F'\t' -v k="$key" 'index($0, k "\t") == 1 && $NF == "ok" { r = $0 } END { print r }' "$peer_cache" | cut -f6-)
    fi
    if [ -n "$row" ]; then
      printf '%s\tcached\t%s\n' "$clip" "$row" >>"$rows"
    else
      echo "measuring $clip $name" >&2
      source=${name%%+*}
      if [ -n "${peer_tail[$name]:-}" ] && [ -n "${fresh[$clip/$source]:-}" ] && [ -s "$OUTROOT/$source/$clip.gif" ]; then
        row=$(measure "$name" "cp $OUTROOT/$source/$clip.gif {tmp}/ff.gif && ${peer_tail[$name]}" "$clip_dir" "$peer_runs")
        row=$(add_source_time "$row" "${fresh[$clip/$source]}")
      else
        row=$(measure "$name" "$cmd" "$clip_dir" "$peer_runs")
      fi
      fresh[$clip/$name]=$row
      printf '%s\t%s\n' "$key" "$row" >>"$peer_cache"
      printf '%s\tnew\t%s\n' "$clip" "$row" >>"$rows"
    fi
  done
  echo "measuring $clip ours" >&2
  printf '%s\tnew\t%s\n' "$clip" "$(measure ours "$gifbench --frames {in_dir} --out {out} --fps {fps}" "$clip_dir" "$runs")" >>"$rows"
  [ "${DITHER:-1}" = 0 ] ||
    printf '%s\tnew\t%s\n' "$clip" "$(measure ours-dither "$gifbench --frames {in_dir} --out {out} --fps {fps} --dither" "$clip_dir" "$runs")" >>"$rows"
done

echo "# GRID=$GRID; ours: $gifbench (RUNS=$runs); peers: $(ffmpeg -version | head -1 | cut -d' ' -f1-3)," \
  "$(gifsicle --version | head -1)," "gifski $("$gifski" --version | awk '{print $NF}') (PEER_RUNS=$peer_runs on a cache miss)"
awk -F'\t' -f "$here/compare_table.awk" "$rows"
