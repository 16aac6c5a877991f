#!/usr/bin/env bash
# CPU time of the running workbench while it captures, with no instrument page
# drawing: the share of one core over a window of SECONDS, from utime + stime in
# /proc. The input is a paced test device, the display a virtual one (see
# bench/live/rig.sh).
#
#   cpu-while-capturing.sh OUT_DIR [RATE] [SECONDS] [DISPLAY_NUMBER]
#
# Needs Xvfb, xdotool and python3. Prints the figure and the load average seen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../live/rig.sh"
rate=${2:-192000}; secs=${3:-30}; dn=${4:-81}
rig_start "$1" "$rate" "$dn"
rig_press_start
tck=$(getconf CLK_TCK)
w0=$(awk '/wchar/ {print $2}' "/proc/$rig_pacer/io")
c0=$(rig_cpu_ticks); t0=$(date +%s.%N)
sleep "$secs"
c1=$(rig_cpu_ticks); t1=$(date +%s.%N)
w1=$(awk '/wchar/ {print $2}' "/proc/$rig_pacer/io")
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v tck="$tck" -v w0="$w0" -v w1="$w1" \
    -v rate="$rate" 'BEGIN {
  wall = t1 - t0; cpu = (c1 - c0) / tck;
  printf "capture %d Hz stereo 16-bit: %.2f s CPU in %.1f s = %.2f %% of one core\n", rate, cpu, wall, 100 * cpu / wall;
  printf "device read %.1f s of sound in the window\n", (w1 - w0) / (4 * rate) }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "resident: $(rig_rss_kib) kB"
