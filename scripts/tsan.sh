#!/usr/bin/env bash
# ThreadSanitizer build of the threaded code without widgets (hub, wave input,
# capture engine, analysis engine) and its tests: the ctest label "tsan".
# A test program joins by carrying that label and by being a target of the
# "tsan" build preset in CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
fi
jobs=$(nproc)
# halt_on_error: a data race fails the test; second_deadlock_stack for lock-order reports.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
