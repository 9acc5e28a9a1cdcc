#!/usr/bin/env bash
# The engine's cost in instructions, counted by callgrind (independent of the machine's
# load), for the lean and the full voice load (bench/sound/VoiceLoad.h) rendered through
# SynthCore at 48 kHz, with the voices held in four SSE2 lanes, and with the automatic
# choice (eight AVX2 lanes where the CPU, as valgrind presents it, has AVX2):
# - instructions per sample of the whole render at 0, 1, 2, 3, 4, 5, 8, 9, 16 and 32 voices,
#   blocks of 256;
# - instructions per added voice-sample: those at 32 voices minus those at 8, over 24 voices,
#   at quality 0 (Legacy oscillators, as SynthCore starts) and at quality 2 (anti-aliased);
# - the lean load's 32 voices per voice-sample in blocks of 64, 256 and 512.
# QEL_SKIP_BUILD=1: the caller has just built the benchmarks.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh" valgrind
dir="${QEL_BENCH_BUILD:-$QEL_ROOT/build-bench}"
if [ "${QEL_SKIP_BUILD:-0}" != 1 ] || [ ! -x "$dir/bench/qel_bench_sound" ]; then
  qel_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$QEL_JOBS" --target qel_bench_sound
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bench="$dir/bench/qel_bench_sound"

# Writes "instructions frames" of one window (a name below InstructionWindow/) to $out.
count() {
  local name="$1" file="$out/${1//\//_}"
  local label
  label="$(valgrind --tool=callgrind --callgrind-out-file="$file.cg" --collect-atstart=no \
             --toggle-collect='*measuredWindow*' \
             "$bench" --benchmark_filter="^InstructionWindow/$name/iterations" 2>/dev/null \
           | grep -o 'frames [0-9]*' | head -1)"
  [ -n "$label" ] || { echo "no window ran for $name" >&2; return 1; }
  echo "$(awk '/^(summary|totals):/ { print $2; exit }' "$file.cg") ${label#frames }" >"$file"
  rm -f "$file.cg"
}
export -f count
export out bench

lanes_list=(4)
if "$bench" --benchmark_list_tests | grep -q '^InstructionWindow/.*/lanes8/'; then
  lanes_list+=(8)
fi
voice_counts=(0 1 2 3 4 5 8 9 16 32)
names=()
for lanes in "${lanes_list[@]}"; do
  for patch in lean full; do
    for voices in "${voice_counts[@]}"; do
      names+=("$patch/$voices/lanes$lanes")
    done
  done
  names+=("lean/32/lanes$lanes/block64" "lean/32/lanes$lanes/block512")
  for patch in lean full; do
    names+=("$patch/8/lanes$lanes/quality2" "$patch/32/lanes$lanes/quality2")
  done
done
printf '%s\n' "${names[@]}" | xargs -P "$QEL_JOBS" -I{} bash -c 'count "$1"' _ {}

result() { cat "$out/${1//\//_}"; } # instructions frames
per_sample() { result "$1" | awk '{ printf "%.0f", $1 / $2 }'; }
width_name() { [ "$1" = 4 ] && echo "SSE2" || echo "auto"; }

printf 'Instructions per sample, blocks of 256 ("auto": eight AVX2 lanes where the CPU has AVX2)\n'
printf '%7s' voices
for patch in lean full; do
  for lanes in "${lanes_list[@]}"; do printf '%12s' "$patch $(width_name "$lanes")"; done
done
printf '\n'
for voices in "${voice_counts[@]}"; do
  printf '%7s' "$voices"
  for patch in lean full; do
    for lanes in "${lanes_list[@]}"; do printf '%12s' "$(per_sample "$patch/$voices/lanes$lanes")"; done
  done
  printf '\n'
done
for lanes in "${lanes_list[@]}"; do
  for patch in lean full; do
    for quality in 0 2; do
      suffix=""
      [ "$quality" = 0 ] || suffix="/quality$quality"
      read -r low frames <<<"$(result "$patch/8/lanes$lanes$suffix")"
      read -r high _ <<<"$(result "$patch/32/lanes$lanes$suffix")"
      awk -v p="$patch" -v l="$(width_name "$lanes")" -v q="$quality" -v a="$low" -v b="$high" -v f="$frames" \
        'BEGIN { printf "%s, %s, quality %d: %.1f instructions per added voice-sample (8 voices %d, 32 voices %d, %d frames)\n", p, l, q, (b - a) / (24 * f), a, b, f }'
    done
  done
  line="lean, 32 voices, $(width_name "$lanes"), instructions per voice-sample by block:"
  for block in 64 256 512; do
    name="lean/32/lanes$lanes"
    [ "$block" = 256 ] || name="$name/block$block"
    line="$line $block: $(result "$name" | awk '{ printf "%.1f", $1 / ($2 * 32) }')"
  done
  echo "$line"
done
