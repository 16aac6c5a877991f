#!/usr/bin/env bash
# Renders the application icon's PNG sizes from zentavia.svg (needs rsvg-convert,
# Debian package librsvg2-bin). The PNGs are kept in the repository, so a build
# does not need the renderer; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zentavia.svg -o "zentavia-$size.png"
done
