#!/usr/bin/env bash
# Instructions per added voice-sample of the lean and the full voice load, counted by
# callgrind (independent of the machine's load): the instructions of one measured window
# at 32 voices minus those at 8, divided by 24 voices x the window's frames. For the four
# SSE2 lanes every x86-64 CPU runs, and for the eight AVX2 lanes chosen where the CPU (as
# valgrind presents it) has AVX2.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh" valgrind
dir="${QEL_BENCH_BUILD:-$QEL_ROOT/build-bench}"
# QEL_SKIP_BUILD=1: the caller has just built the benchmarks.
if [ "${QEL_SKIP_BUILD:-0}" != 1 ] || [ ! -x "$dir/bench/qel_bench_sound" ]; then
  qel_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$QEL_JOBS" --target qel_bench_sound
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Prints "instructions frames" of one window.
count() { # patch voices lanes
  local file="$out/$1-$2-$3.out"
  local label
  label="$(valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
             --toggle-collect='*measuredWindow*' \
             "$dir/bench/qel_bench_sound" --benchmark_filter="^InstructionWindow/$1/$2/lanes$3/" 2>/dev/null \
           | grep -o 'frames [0-9]*' | head -1)"
  [ -n "$label" ] || { echo "no window ran for $1/$2/lanes$3" >&2; return 1; }
  local instructions
  instructions="$(awk '/^(summary|totals):/ { print $2; exit }' "$file")"
  echo "$instructions ${label#frames }"
}

lanes_list=(4)
if "$dir/bench/qel_bench_sound" --benchmark_list_tests | grep -q '^InstructionWindow/.*/lanes8'; then
  lanes_list+=(8)
fi
for lanes in "${lanes_list[@]}"; do
  for patch in lean full; do
    low_run="$(count "$patch" 8 "$lanes")"
    high_run="$(count "$patch" 32 "$lanes")"
    read -r low frames <<<"$low_run"
    read -r high _ <<<"$high_run"
    awk -v p="$patch" -v l="$lanes" -v a="$low" -v b="$high" -v f="$frames" \
      'BEGIN { printf "%s, %d lanes: %.1f instructions per added voice-sample (8 voices %d, 32 voices %d, %d frames)\n", p, l, (b - a) / (24 * f), a, b, f }'
  done
done
