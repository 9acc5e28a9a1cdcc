#!/usr/bin/env bash
# Builds Release with the benchmarks and runs every one of them.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh"
dir="$QEL_ROOT/build-bench"
qel_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF
cmake --build "$dir" -j "$QEL_JOBS"
for b in "$dir"/bench/qel_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
