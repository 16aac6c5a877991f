#!/usr/bin/env bash
# Sets up, builds the optimised workbench and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
cmake --build --preset release
exec build/release/out/Corvanta "$@"
