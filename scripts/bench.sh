#!/usr/bin/env bash
# Builds Release with the benchmarks and runs every one of them, then counts the voices'
# instructions under callgrind (scripts/voice-instructions.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh" valgrind
dir="$QEL_ROOT/build-bench"
qel_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF
cmake --build "$dir" -j "$QEL_JOBS"
for b in "$dir"/bench/qel_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
echo "== voice instructions"
QEL_BENCH_BUILD="$dir" QEL_SKIP_BUILD=1 "$QEL_ROOT/scripts/voice-instructions.sh"
