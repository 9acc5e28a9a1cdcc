#!/usr/bin/env bash
# Fuzzes every reader of outside input: builds the libFuzzer targets of tests/fuzz with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer (coverage in every library) into
# build-fuzz/, then runs each for SECONDS (default 60), seeded from the tests' fixtures.
# Fails on a crash, a sanitizer report or a broken round trip; the input that shows it is
# kept in build-fuzz/fuzz-artifacts/<target>/ and the run's log beside it.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 30 keybinds theme_library
set -euo pipefail
source "$(dirname "$0")/env.sh"

seconds="${1:-60}"
shift || true
all_targets=(json_value synth_preset progression_preset preferences keybinds theme_library shape_data)
all_targets+=(controller_map user_themes sheet_file_names)
all_targets+=(plugin_state host_midi)
all_targets+=(update_answer)
targets=("${@:-${all_targets[@]}}")

cxx="${QEL_CXX:-clang++-16}"
cc="${QEL_CC:-${cxx/clang++/clang}}"

"$QEL_ROOT/scripts/install-deps.sh"
# The fuzzer and sanitizer runtimes come with Debian's clang; installed here, not by the
# test command, which does not need them.
if [ "$cxx" = "clang++-16" ]; then
  missing=()
  for p in clang-16 libclang-rt-16-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

dir="$QEL_ROOT/build-fuzz"
qel_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=address \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -Wno-unknown-warning-option"
cmake --build "$dir" -j "$QEL_JOBS" --target qel_fuzz

seeds_of() {
  local t="$QEL_ROOT/tests"
  case "$1" in
    json_value) echo "$t/stores/fixtures $t/fuzz/seeds" ;;
    synth_preset|progression_preset|preferences|keybinds) echo "$t/stores/fixtures $t/fuzz/seeds/$1" ;;
    theme_library) echo "$t/theme/fixtures $QEL_ROOT/source/assets/themes" ;;
    shape_data) echo "$t/core/fixtures $QEL_ROOT/source/assets/chords" ;;
    controller_map|sheet_file_names) echo "$t/fuzz/seeds/$1" ;;
    user_themes) echo "$t/theme/fixtures $QEL_ROOT/source/assets/themes" ;;
    plugin_state) echo "$t/plugin/fixtures $t/fuzz/seeds/$1" ;;
    host_midi|update_answer) echo "$t/fuzz/seeds/$1" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  binary="$dir/tests/fuzz/qel_fuzz_$target"
  corpus="$dir/fuzz-corpus/$target"
  artifacts="$dir/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  for s in $(seeds_of "$target"); do [ -d "$s" ] && seeds+=("$s"); done
  echo "== $target: ${seconds}s"
  if "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$artifacts/log.txt" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$artifacts/log.txt" | tr '\n' ' '
    echo
  else
    echo "FAILED: $target (log: $artifacts/log.txt)"
    grep -E "ERROR|runtime error|round trip broken|SUMMARY|Test unit written" "$artifacts/log.txt" | head -20 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing found nothing in ${seconds}s per target: ${targets[*]}"
