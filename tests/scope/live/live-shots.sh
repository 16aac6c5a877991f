#!/usr/bin/env bash
# Screenshots of the live oscilloscope in the running workbench on Xvfb, fed by a
# paced test device (../shared/tools/live-workbench.sh), and its CPU share.
# Each case: a folder with the built workbench and the starter plug-in, a signal,
# environment for the starter (trigger, mix, persistence, zoom), a screenshot
# after a few seconds; the language follows the locale (LC_ALL).
#   live-shots.sh build shots 82 run_case NAME RATE SIGNAL SECONDS [VAR=VALUE ...]
set -euo pipefail
build=$(cd "$1" && pwd); shots=$(mkdir -p "$2" && cd "$2" && pwd); dn=$3
tools=/work/shared/tools
sig=$(mktemp -d /tmp/scope-live.XXXXXX)
python3 - "$sig" <<'PY'
import math, struct, sys
d = sys.argv[1]
# Whole periods repeated for 50 s: the pacer plays the file once, then silence.
def write(name, rate, period, phase, seconds=50):
    one = b"".join(struct.pack("<hh", int(12000 * math.sin(2 * math.pi * i / period)),
                                int(9000 * math.sin(2 * math.pi * i / period + phase)))
                   for i in range(period))
    with open(f"{d}/{name}", "wb") as out:
        out.write(one * (rate * seconds // period))
write("sine44.raw", 44100, 100, math.pi / 2)      # 441 Hz, B a quarter period later
write("sine192.raw", 192000, 192, math.pi / 3)    # 1000 Hz
PY
run_case() {  # name rate signal seconds env...   (LC_ALL=zh_CN.UTF-8 / zh_TW.UTF-8 for Chinese)
  local name=$1 rate=$2 signal=$3 secs=$4; shift 4
  local dir; dir=$(mktemp -d /tmp/scope-live-out.XXXXXX)
  cp -a "$build/out/." "$dir/"
  rm -f "$dir/LumetraPlugin.so"   # the oscilloscope is then the instrument selected at start
  rm -f "$dir/TamselPlugin.so"    # the starter carries the capture observer
  cp "$build/testplugins/LiveStarterPlugin.so" "$dir/"
  local line; line=$(env "$@" ZV_LIVE_RATE="$rate" bash "$tools/live-workbench.sh" "$dir" "$sig/$signal" "$rate" 2 "$dn")
  local host pacer xvfb folder
  host=$(sed -n 's/.*host \([0-9]*\).*/\1/p' <<<"$line"); pacer=$(sed -n 's/.*pacer \([0-9]*\).*/\1/p' <<<"$line")
  xvfb=$(sed -n 's/.*xvfb \([0-9]*\).*/\1/p' <<<"$line"); folder=$(sed -n 's/.*folder \([^ ]*\).*/\1/p' <<<"$line")
  sleep "$secs"
  [ -n "${HOLD:-}" ] && { echo "host $host"; sleep "$HOLD"; }
  DISPLAY=":$dn" import -window root "$shots/$name.png"
  if [ -n "${MEASURE:-}" ]; then
    local tck t0 w0 t1 w1; tck=$(getconf CLK_TCK)
    t0=$(awk '{print $14+$15}' "/proc/$host/stat"); w0=$(date +%s.%N)
    sleep 30
    t1=$(awk '{print $14+$15}' "/proc/$host/stat"); w1=$(date +%s.%N)
    echo "$name: $(python3 -c "print(round(100*($t1-$t0)/$tck/($w1-$w0),2))") % of one core; $(grep VmRSS /proc/$host/status)"
  fi
  grep -h "live starter" "$folder/corvanta.log" | tail -2 || true
  kill "$host" "$pacer" "$xvfb" 2>/dev/null || true
  sleep 1
  rm -rf "$dir" "$folder"
}
"${@:4}"
