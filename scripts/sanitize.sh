#!/usr/bin/env bash
# Builds and runs every test under one sanitizer: address (ASan+UBSan, default) or thread.
set -euo pipefail
source "$(dirname "$0")/env.sh"
kind="${1:-address}"
"$QEL_ROOT/scripts/install-deps.sh"
dir="$QEL_ROOT/build-$kind"
qel_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE="$kind"
cmake --build "$dir" -j "$QEL_JOBS"
(cd "$dir" && ctest --output-on-failure -j "$QEL_JOBS" --timeout 900)
