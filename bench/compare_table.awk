# Prints compare.sh's table from its rows (one file, or several runs' rows
# concatenated, each clip's rows together):
#   awk -F'\t' -f bench/compare_table.awk ROWS.tsv...
# Columns: 1 clip, 2 cached/new, then one measure.sh row: 3 encoder, 4 clip,
# 5 frames, 6 size, 7 wall, 8 walls, 9 cpu, 10 rss, 11 bytes, 12 psnr_mean,
# 13 psnr_glob, 14 ssim, 15 compared, 16 gif_frames, 17 status.
function div(a, b) { return b > 0 ? a / b : 0 }
function flush(   i, ref, refname, best, bestname, f) {
  if (clip == "") return
  ref = -1
  for (i = 1; i <= n; i++)
    if ((name[i] == "ff-bayer" || name[i] == "ff-none") && st[i] == "ok" && ssim[i] + 0 > ref) { ref = ssim[i] + 0; refname = name[i] }
  for (i = 1; i <= n; i++)
    if (name[i] !~ /^ours/ && st[i] == "ok" && ssim[i] + 0 >= ref && (bestname == "" || bytes[i] < best)) { best = bytes[i]; bestname = name[i] }
  for (i = 1; i <= n; i++)
    printf "%-13s %-26s %11d %7.3f %9.6f %+9.6f %7.2f %7.2f %6.2f %7.1f %-6s %s\n", clip, name[i], bytes[i], div(bytes[i], best),
           ssim[i], ssim[i] - ref, psnr[i], cpu[i], div(cpu[i], ffcpu), rss[i], cached[i], (st[i] == "ok" ? "" : st[i])
  print ""
  f = ++nsum
  if (ours == "")  # a run cut short: peers only
    sum[f] = sprintf("%-13s %9s %-10s %8.6f %-24s %11d %11s", clip, size, refname, ref, bestname, best, "(not run)")
  else
    sum[f] = sprintf("%-13s %9s %-10s %8.6f %-24s %11d %11d %7.3f %+8.5f %6.2f %7.3f %+8.5f", clip, size, refname, ref, bestname, best,
                   ours, div(ours, best), oursssim - ref, div(ourscpu, ffcpu), div(oursd, best), oursd == "" ? 0 : oursdssim - ref)
}
BEGIN {
  printf "%-13s %-26s %11s %7s %9s %9s %7s %7s %6s %7s %-6s\n", "clip", "encoder", "bytes", "vs_best", "ssim", "vs_ref", "psnr",
         "cpu_s", "vs_ff", "rss_mib", "peer"
}
$1 != clip { flush(); clip = $1; n = 0; ffcpu = 0; ours = oursd = "" }
{
  n++; name[n] = $3; cached[n] = ($3 ~ /^ours/ ? "" : $2); size = $6; cpu[n] = $9; rss[n] = $10; bytes[n] = $11
  psnr[n] = $12; ssim[n] = $14; st[n] = $17
  if ($3 == "ff-bayer") ffcpu = $9
  if ($3 == "ours") { ours = $11; oursssim = $14; ourscpu = $9 }
  if ($3 == "ours-dither") { oursd = $11; oursdssim = $14 }
}
END {
  flush()
  print "reference = the higher SSIM of ff-bayer / ff-none; best = the smallest peer file with SSIM >= reference;"
  print "ratio = ours / best bytes; margin = ours SSIM - reference; cpu = ours CPU / ff-bayer CPU"
  printf "%-13s %9s %-10s %8s %-24s %11s %11s %7s %8s %6s %7s %8s\n", "clip", "size", "reference", "ref_ssim", "best peer", "best_bytes",
         "ours_bytes", "ratio", "margin", "cpu", "dither", "d_margin"
  for (i = 1; i <= nsum; i++) print sum[i]
}
