#!/usr/bin/env bash
# CPU time of the running workbench while it captures, with no instrument page
# drawing: the share of one core over a window of SECONDS, from utime + stime in
# /proc. The input is a paced test device (ALSA's file plug-in reading a FIFO that
# this script fills in real time), the display a virtual one.
#
#   cpu-while-capturing.sh OUT_DIR [RATE] [SECONDS] [DISPLAY_NUMBER]
#
# Needs Xvfb, xdotool and python3. Prints the figure and the load average seen.
set -euo pipefail
out=$(cd "$1" && pwd); rate=${2:-192000}; secs=${3:-30}; dn=${4:-81}
w=$(mktemp -d /tmp/zv-cpu.XXXXXX)
mkdir -m 700 "$w/run"; mkfifo "$w/fifo"
mkdir -p "$w/cfg/Halvercorn"
printf '[AudioCapturer]\nSamplesPerSec=%s\nBitsPerSample=16\nChannels=2\n' "$rate" \
  > "$w/cfg/Halvercorn/Halvercorn Zentavia.conf"
cat > "$w/alsa.conf" <<CONF
pcm.!default { type plug slave { pcm { type file slave.pcm { type null } file "/dev/null" infile "$w/fifo" } format S16_LE rate $rate channels 2 } }
CONF
# The pacer: a 1 kHz tone, a tenth of a second every 100 ms; it reopens the FIFO
# whenever its reader goes (PortAudio opens the device once to probe it).
python3 - "$w/fifo" "$rate" <<'PY' >/dev/null 2>&1 &
import math, os, struct, sys, time, errno, signal
signal.signal(signal.SIGPIPE, signal.SIG_IGN)
fifo, rate = sys.argv[1], int(sys.argv[2])
block = b''.join(struct.pack('<hh', int(9000 * math.sin(2 * math.pi * 1000 * i / rate)),
                             int(6000 * math.sin(2 * math.pi * 250 * i / rate)))
                 for i in range(rate // 10))
while True:
    try:
        fd = os.open(fifo, os.O_WRONLY)
    except OSError:
        time.sleep(0.01); continue
    t = time.monotonic()
    try:
        while True:
            os.write(fd, block)
            t += 0.1
            time.sleep(max(0.0, t - time.monotonic()))
    except OSError:
        os.close(fd)
PY
pacer=$!
Xvfb ":$dn" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
host=""
cleanup() {
  if [ -n "$host" ]; then kill "$host" 2>/dev/null || true; wait "$host" 2>/dev/null || true; fi
  kill $pacer $xvfb 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$w"
}
trap cleanup EXIT
sleep 1
( cd "$w" && DISPLAY=":$dn" XDG_CONFIG_HOME="$w/cfg" XDG_RUNTIME_DIR="$w/run" \
  ALSA_CONFIG_PATH="$w/alsa.conf" exec "$out/Corvanta" >"$w/corvanta.log" 2>&1 ) & host=$!
win=$(DISPLAY=":$dn" xdotool search --sync --name "Zentavia" | head -1)
sleep 2
# Start is the first control of the top strip.
DISPLAY=":$dn" xdotool mousemove --window "$win" 26 30 click 1
DISPLAY=":$dn" xdotool mousemove 600 500
sleep 3
tck=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$host/stat"; }
w0=$(awk '/wchar/ {print $2}' "/proc/$pacer/io")
c0=$(cpu); t0=$(date +%s.%N)
sleep "$secs"
c1=$(cpu); t1=$(date +%s.%N)
w1=$(awk '/wchar/ {print $2}' "/proc/$pacer/io")
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v tck="$tck" -v w0="$w0" -v w1="$w1" \
    -v rate="$rate" 'BEGIN {
  wall = t1 - t0; cpu = (c1 - c0) / tck;
  printf "capture %d Hz stereo 16-bit: %.2f s CPU in %.1f s = %.2f %% of one core\n", rate, cpu, wall, 100 * cpu / wall;
  printf "device read %.1f s of sound in the window\n", (w1 - w0) / (4 * rate) }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "resident: $(awk '/VmRSS/ {print $2, $3}' /proc/$host/status)"
