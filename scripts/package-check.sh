#!/usr/bin/env bash
# The Debian package from the outside: builds it from build/release (cpack), installs it with
# apt, starts the workbench with its desktop entry's command on a virtual X display, optionally
# takes a screenshot, ends it, removes the package and checks that none of its files is left.
# Needs root or sudo, Xvfb, xdotool, dpkg-dev (and imagemagick's `import` for the screenshot).
#
#   scripts/package-check.sh [DISPLAY_NUMBER] [SHOT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
dn=${1:-85}
shot=${2:-}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
appid=example.halvercorn.Zentavia

(cd "$build" && rm -f halvercorn-zentavia_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/halvercorn-zentavia_*.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/  /'
mapfile -t files < <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$')

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb" >/dev/null
echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' halvercorn-zentavia)"

work=$(mktemp -d)
mkdir -m 700 "$work/run"
# A capture device that is always there (this check needs no sound card).
echo 'pcm.!default { type null }' >"$work/asound.conf"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  if dpkg-query -W -f='${Status}' halvercorn-zentavia 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y halvercorn-zentavia >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb ":$dn" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo -display ":$dn" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=":$dn" openbox >/dev/null 2>&1 &
pids+=($!)

# The command as the desktop starts it: the entry's Exec line, through PATH.
command=$(sed -n 's/^Exec=//p' "/usr/share/applications/$appid.desktop")
echo "desktop entry's command: $command -> $(command -v "$command")"
(cd "$work" && DISPLAY=":$dn" HOME="$work" XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/run" \
  ALSA_CONFIG_PATH="$work/asound.conf" exec $command >"$work/corvanta.log" 2>&1) &
app=$!
window=$(DISPLAY=":$dn" timeout 60 xdotool search --sync --onlyvisible --class "Halvercorn Zentavia" | head -1 || true)
if [ -z "$window" ]; then
  echo "FAIL: no window of the workbench appeared"; cat "$work/corvanta.log"
  kill "$app"; wait "$app" || true
  exit 1
fi
echo "window: $(DISPLAY=":$dn" xdotool getwindowname "$window")"
if [ -n "$shot" ]; then
  sleep 3   # the splash fades out
  DISPLAY=":$dn" import -window root "$shot"
  echo "screenshot: $shot"
fi
kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] && echo "the workbench ended on SIGTERM with status 0" || echo "FAIL: status $status on SIGTERM"

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y halvercorn-zentavia >/dev/null
left=0
for f in "${files[@]}"; do
  if [ -e "$f" ] || [ -L "$f" ]; then echo "left behind: $f"; left=1; fi
done
[ -e /usr/lib/halvercorn-zentavia ] && { echo "left behind: /usr/lib/halvercorn-zentavia"; left=1; }
[ "$left" -eq 0 ] && echo "removed: none of the package's ${#files[@]} files is left"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y halvercorn-zentavia >/dev/null
if dpkg-query -W halvercorn-zentavia >/dev/null 2>&1; then
  echo "FAIL: dpkg still knows the package after purging it"; left=1
else
  echo "purged: dpkg no longer knows the package"
fi
exit "$left"
