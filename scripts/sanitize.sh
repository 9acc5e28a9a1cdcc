#!/usr/bin/env bash
# Builds and runs every test under one sanitizer: address (ASan+UBSan, default) or thread.
# QEL_CXX chooses the compiler, e.g. QEL_CXX=clang++-16 scripts/sanitize.sh address (the C
# compiler follows it unless QEL_CC says otherwise); each compiler gets its own build folder.
set -euo pipefail
source "$(dirname "$0")/env.sh"
kind="${1:-address}"
"$QEL_ROOT/scripts/install-deps.sh"
dir="$QEL_ROOT/build-$kind"
compiler=()
if [ -n "${QEL_CXX:-}" ]; then
  case "$QEL_CXX" in
    *clang++*) cc="${QEL_CC:-${QEL_CXX/clang++/clang}}" ;;
    *g++*) cc="${QEL_CC:-${QEL_CXX/g++/gcc}}" ;;
    *) cc="${QEL_CC:?set QEL_CC to the C compiler that goes with $QEL_CXX}" ;;
  esac
  compiler=(-DCMAKE_CXX_COMPILER="$QEL_CXX" -DCMAKE_C_COMPILER="$cc")
  # The build's warning list names GCC-only warnings.
  case "$QEL_CXX" in *clang*) compiler+=(-DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option) ;; esac
  dir="$dir-$(basename "$QEL_CXX")"
fi
qel_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE="$kind" "${compiler[@]}"
cmake --build "$dir" -j "$QEL_JOBS"
(cd "$dir" && ctest --output-on-failure -j "$QEL_JOBS" --timeout 900)
