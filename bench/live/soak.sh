#!/usr/bin/env bash
# Soak: the live workbench capturing for MINUTES at RATE (stereo, 16 bits) with
# every instrument page shown in turn, its CPU share and resident memory
# sampled every 10 s. Prints a table over time, then the resident memory at the
# start (after a two-minute warm-up) and at the end, and its slope by least
# squares in KiB per hour; writes the samples to SOAK.csv in the current folder.
#
#   soak.sh OUT_DIR [MINUTES] [RATE] [DISPLAY_NUMBER] [PAGE_SECONDS]
#
# Needs Xvfb, xdotool and python3 (see rig.sh). Run it on an otherwise idle
# machine: the CPU share is that of one core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/rig.sh"
minutes=${2:-60}; rate=${3:-192000}; dn=${4:-88}; page=${5:-20}
rig_start "$1" "$rate" "$dn"
rig_press_start
# The instrument buttons: a column at the left, below the menu bar and the
# capture strip, the first one's centre at (32, 78), 54 pixels apart; every
# plug-in but the capturer has one.
buttons=$(( $(ls "$1" | grep -c 'Plugin\.so$' || true) - 1 ))
tck=$(getconf CLK_TCK)
csv=SOAK.csv
echo "seconds,page,cpu_percent,rss_kib" > "$csv"
start=$(date +%s); end=$((start + minutes * 60))
c_prev=$(rig_cpu_ticks); t_prev=$(date +%s.%N)
n=0; shown=0
printf '%8s %5s %8s %10s\n' seconds page cpu% rss_kib
while [ "$(date +%s)" -lt "$end" ]; do
  sleep 10
  kill -0 "$rig_host" 2>/dev/null || { echo "the workbench ended during the soak" >&2; exit 1; }
  c=$(rig_cpu_ticks); t=$(date +%s.%N); rss=$(rig_rss_kib)
  elapsed=$(( $(date +%s) - start ))
  cpu=$(awk -v a="$c_prev" -v b="$c" -v t0="$t_prev" -v t1="$t" -v k="$tck" \
        'BEGIN { printf "%.2f", 100 * (b - a) / k / (t1 - t0) }')
  c_prev=$c; t_prev=$t
  echo "$elapsed,$shown,$cpu,$rss" >> "$csv"
  printf '%8d %5d %8s %10d\n' "$elapsed" "$shown" "$cpu" "$rss"
  n=$((n + 1))
  # The next page every PAGE_SECONDS.
  if [ $((n * 10 % page)) -eq 0 ] && [ "$buttons" -gt 1 ]; then
    shown=$(( (shown + 1) % buttons ))
    rig_click 32 $(( 78 + 54 * shown ))
  fi
done
python3 - "$csv" <<'PY'
import csv, sys
rows = [(float(r['seconds']), float(r['cpu_percent']), float(r['rss_kib']))
        for r in csv.DictReader(open(sys.argv[1]))]
warm = [r for r in rows if r[0] >= 120] or rows
xs = [r[0] / 3600 for r in warm]; ys = [r[2] for r in warm]
mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
sxx = sum((x - mx) ** 2 for x in xs) or 1.0
slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
cpu = sum(r[1] for r in warm) / len(warm)
print(f"samples {len(rows)}, after warm-up {len(warm)}")
print(f"resident: start {warm[0][2]:.0f} KiB, end {warm[-1][2]:.0f} KiB, "
      f"min {min(ys):.0f}, max {max(ys):.0f}, slope {slope:.0f} KiB/hour")
print(f"CPU: mean {cpu:.1f} % of one core, max {max(r[1] for r in warm):.1f} %")
PY
