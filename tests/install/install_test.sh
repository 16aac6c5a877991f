#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the installed tree as a
# desktop and a package manager see it.
# usage: install_test.sh BUILD_DIR OUT_DIR APP_DIR APP_ID VERSION BUILD_ONLY_FILES
set -euo pipefail
build=$1 out=$2 appdir=$3 appid=$4 version=$5 buildonly=$6

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
unset DESTDIR
cmake --install "$build" --prefix "$prefix" >/dev/null
app=$prefix/$appdir

# The launchers are links into the program's folder and start what lies there.
for name in corvanta:Corvanta corvanta-cli:corvanta-cli; do
  link=$prefix/bin/${name%%:*}
  target=$app/${name##*:}
  if [ ! -L "$link" ]; then
    fail "$link is not a symbolic link"
  elif [ "$(readlink -f "$link")" != "$(readlink -f "$target")" ]; then
    fail "$link leads to $(readlink -f "$link"), not $target"
  fi
  [ -x "$target" ] || fail "$target is not an executable"
done
reply=$("$prefix/bin/corvanta-cli" --version) || fail "the installed corvanta-cli --version failed"
[ "$reply" = "corvanta-cli $version" ] || fail "the installed corvanta-cli --version says '$reply'"

# The program's folder holds what the output folder holds (the host looks for
# everything beside itself), the data files byte for byte.
for f in "$out"/*; do
  name=$(basename "$f")
  [ -f "$f" ] || continue
  case " $buildonly " in *" $name "*) continue ;; esac
  if [ ! -e "$app/$name" ]; then
    fail "$name of the output folder is not installed (a plug-in is installed by zv_add_plugin, other files are listed in ZV_INSTALL_DATA_FILES)"
  elif [ ! -x "$f" ] && ! cmp -s "$f" "$app/$name"; then
    fail "the installed $name differs from the built one"
  fi
done
ls "$app"/*Plugin.so >/dev/null 2>&1 || fail "no plug-in in $app"
for f in "$app"/*; do
  [ -e "$out/$(basename "$f")" ] || fail "$(basename "$f") is installed but not built into the output folder"
done

# Desktop entry, icons and AppStream metadata.
desktop=$prefix/share/applications/$appid.desktop
metainfo=$prefix/share/metainfo/$appid.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net --explain "$metainfo" >/dev/null ||
  fail "appstreamcli rejects $metainfo: $(appstreamcli validate --no-net "$metainfo" 2>&1)"
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_cmd" ] || fail "the desktop entry's command '$exec_cmd' is not installed in bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$appid" ] || fail "the desktop entry's icon is '$icon', not $appid"
grep -q "<launchable type=\"desktop-id\">$appid.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $appid.desktop"
grep -q "<release version=\"$version\"" "$metainfo" ||
  fail "the metainfo has no release notes for version $version"
grep -q "<screenshot type=\"default\">" "$metainfo" || fail "the metainfo has no default screenshot"
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
grep -q "<svg" "$svg" 2>/dev/null || fail "no scalable icon $svg"
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "no ${size} px icon"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size} px icon is $dims pixels"
done

# The manual pages: well-formed, and one subsection for every command.
for page in corvanta corvanta-cli; do
  man1=$prefix/share/man/man1/$page.1
  if [ ! -f "$man1" ]; then
    fail "no manual page $page.1"
    continue
  fi
  warnings=$(groff -man -ww -z "$man1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
done
commands=$("$prefix/bin/corvanta-cli" --help | sed -n '/^commands:/,$p' | awk 'NR > 1 && /^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "corvanta-cli --help lists no command"
for c in $commands; do
  grep -qx "\.SS $c" "$prefix/share/man/man1/corvanta-cli.1" ||
    fail "the manual page of corvanta-cli has no subsection for the command '$c'"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed and checked in $prefix"
