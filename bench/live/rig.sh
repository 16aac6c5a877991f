# The live workbench on a virtual display, fed by a paced test device: ALSA's
# file plug-in reading a FIFO that a small pacer fills in real time with a
# two-tone stereo signal (1 kHz on A, 250 Hz on B), a tenth of a second every
# 100 ms. Sourced by the measuring scripts beside it.
#
#   rig_start OUT_DIR RATE DISPLAY_NUMBER   sets rig_dir, rig_host, rig_pacer, rig_win
#   rig_press_start                          presses Start in the capture strip
#   rig_cpu_ticks                            utime + stime of the program so far
#   rig_rss_kib                              its resident memory
#   rig_stop                                 ends everything (also on exit)
# Needs Xvfb, xdotool and python3.

rig_start() {
  local out rate dn
  out=$(cd "$1" && pwd); rate=$2; dn=$3
  rig_display=":$dn"
  rig_dir=$(mktemp -d /tmp/zv-live.XXXXXX)
  mkdir -m 700 "$rig_dir/run"; mkfifo "$rig_dir/fifo"
  mkdir -p "$rig_dir/cfg/Halvercorn"
  printf '[AudioCapturer]\nSamplesPerSec=%s\nBitsPerSample=16\nChannels=2\n' "$rate" \
    > "$rig_dir/cfg/Halvercorn/Halvercorn Zentavia.conf"
  cat > "$rig_dir/alsa.conf" <<CONF
pcm.!default { type plug slave { pcm { type file slave.pcm { type null } file "/dev/null" infile "$rig_dir/fifo" } format S16_LE rate $rate channels 2 } }
CONF
  # It reopens the FIFO whenever its reader goes (PortAudio opens the device
  # once to probe it).
  python3 - "$rig_dir/fifo" "$rate" <<'PY' >/dev/null 2>&1 &
import math, os, struct, sys, time, signal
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
  rig_pacer=$!
  Xvfb "$rig_display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & rig_xvfb=$!
  rig_host=""
  trap rig_stop EXIT
  sleep 1
  ( cd "$rig_dir" && DISPLAY="$rig_display" XDG_CONFIG_HOME="$rig_dir/cfg" XDG_RUNTIME_DIR="$rig_dir/run" \
    ALSA_CONFIG_PATH="$rig_dir/alsa.conf" exec "$out/Corvanta" >"$rig_dir/corvanta.log" 2>&1 ) & rig_host=$!
  rig_win=$(DISPLAY="$rig_display" xdotool search --sync --name "Zentavia" | head -1)
  sleep 2
}

rig_click() {   # x y in the main window
  DISPLAY="$rig_display" xdotool mousemove --window "$rig_win" "$1" "$2" click 1
  DISPLAY="$rig_display" xdotool mousemove 600 500
}

rig_press_start() {
  # Start is the first control of the top strip.
  rig_click 26 30
  sleep 3
}

rig_cpu_ticks() { awk '{print $14 + $15}' "/proc/$rig_host/stat"; }
rig_rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$rig_host/status"; }

rig_stop() {
  if [ -n "${rig_host:-}" ]; then kill "$rig_host" 2>/dev/null || true; wait "$rig_host" 2>/dev/null || true; fi
  kill "${rig_pacer:-}" "${rig_xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${rig_dir:-}" ] && rm -rf "$rig_dir"
  rig_host=""; rig_dir=""
}
