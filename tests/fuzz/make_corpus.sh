#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets with the workbench's own programs,
# from a built output folder (default build/release/out):
#   ini      the shipped language file and a module list file
#   settings the settings file a real run of the host leaves behind
#   cli_wav  WAV files recorded by `corvanta-cli record` in every format the
#            spectrum command accepts (8 and 16 bits, one and two channels)
#            and every section as the workbench's own writers store it
# The argument lists in cli_scope_args and cli_generate_args are not made
# here: they are written by hand from the commands' tests and README examples.
# Usage: tests/fuzz/make_corpus.sh [OUT_FOLDER [TEST_PROGRAM_FOLDER]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(cd "${1:-$here/../../build/release/out}" && pwd)"
testbin="$(cd "${2:-$out/../testbin}" && pwd)"
corpus="$here/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus/ini" "$corpus/settings" "$corpus/cli_wav"

cp "$out/mmlng.dat" "$corpus/ini/mmlng.dat"
printf '[ModuleNumber]\r\nModules=3\r\n[ModuleDlls]\r\nModule1=TamselPlugin.so\r\nModule2="WavrelPlugin.so"\r\nModule3 = LumetraPlugin.so\r\n' \
  > "$corpus/ini/Corvanta.ini"

# A capture device that plays a raw signal file (ALSA's file plug-in).
python3 - "$work/tone.raw" <<'PY'
import math, struct, sys
with open(sys.argv[1], "wb") as f:
    for i in range(8000):
        a = int(12000 * math.sin(2 * math.pi * 440 * i / 8000))
        b = int(9000 * math.sin(2 * math.pi * 1000 * i / 8000 + 1))
        f.write(struct.pack("<hh", a, b))
PY
for bits in 8 16; do
  for channels in 1 2; do
    fmt=$([ $bits = 8 ] && echo U8 || echo S16_LE)
    cat > "$work/asound.conf" <<CONF
pcm.!default { type plug slave { pcm { type file slave.pcm { type null } file "/dev/null"
  infile "$work/tone.raw" } format S16_LE rate 8000 channels 2 } }
CONF
    ALSA_CONFIG_PATH="$work/asound.conf" "$out/corvanta-cli" record --rate 8000 --bits $bits \
      --channels $channels --seconds 0.1 "$corpus/cli_wav/tone-${bits}bit-${channels}ch.wav" 2>/dev/null
  done
done

# The settings file of a real run of the host with the delivered plug-ins.
mkdir -p "$work/run" "$work/host" && chmod 700 "$work/run"
cp "$out"/Corvanta "$out"/*Plugin.so "$out"/mmlng.dat "$work/host/"
echo 'pcm.!default { type null }' > "$work/null.conf"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  ALSA_CONFIG_PATH="$work/null.conf" LC_ALL=zh_TW.UTF-8 "$work/host/Corvanta" 2>/dev/null &
pid=$!
sleep 4
kill -TERM $pid
wait $pid || true
cp "$work/config/Halvercorn/Halvercorn Zentavia.conf" "$corpus/settings/host-run.conf"
ls -l "$corpus"/*
ZV_FUZZ_WRITE_SEED="$corpus/settings/every-section.conf" "$testbin/fuzz_replay_settings" \
  "$corpus/settings" 2>/dev/null
