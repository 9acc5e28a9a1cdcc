#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in Release,
# then the pure core again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh"

qel_configure "$QEL_BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$QEL_BUILD" -j "$QEL_JOBS"
(cd "$QEL_BUILD" && ctest --output-on-failure -j "$QEL_JOBS" --timeout 600)

asan="$QEL_ROOT/build-asan"
qel_configure "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_ONLY_CORE=ON -DQEL_SANITIZE=address
cmake --build "$asan" -j "$QEL_JOBS"
(cd "$asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$QEL_JOBS" --timeout 600)
