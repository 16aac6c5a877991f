#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer,
# libFuzzer) in build/fuzz and runs each of them for a bounded time, starting
# from its seed corpus (tests/fuzz/corpus/NAME). A finding fails the script; the
# reproducing input is kept in build/fuzz/findings/ and its path is printed.
#   scripts/fuzz.sh                 every target, 30 s each
#   scripts/fuzz.sh 600 ini         one target (fuzz_ini) for ten minutes
# Replay a reproducer: build/fuzz/testbin/fuzz_NAME build/fuzz/findings/FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${ZV_FUZZ_SECONDS:-30}}"
shift || true
build=build/fuzz
flags="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZV_BUILD_TESTS=ON -DZV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
if [ $# -gt 0 ]; then
  targets=("$@")
else
  # Every libFuzzer program the build defines: fuzz_NAME, not the replays.
  mapfile -t targets < <(ninja -C "$build" -t targets all |
    sed -n 's/^\(fuzz_[a-z0-9_]*\): .*/\1/p' | grep -v '^fuzz_replay_' | sed 's/^fuzz_//' | sort -u)
fi
ninja -C "$build" "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
findings="$build/findings"
mkdir -p "$findings"
failed=0
for name in "${targets[@]}"; do
  program=$(find "$build" -type f -name "fuzz_$name" -perm -u+x | head -n1)
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  log="$build/fuzz_$name.log"
  echo "fuzz_$name: ${seconds} s"
  if "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
       -print_final_stats=1 \
       -artifact_prefix="$findings/$name-" "$work" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/  /" || true
  else
    failed=1
    echo "fuzz_$name FOUND A PROBLEM; the end of its log ($log):"
    tail -n 60 "$log"
    ls -1 "$findings"/"$name"-* 2>/dev/null | sed 's/^/  reproducer: /' || true
  fi
done
exit $failed
