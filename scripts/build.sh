#!/usr/bin/env bash
# Installs what is missing and builds everything (Release) into build/.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh"
qel_configure "$QEL_BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$QEL_BUILD" -j "$QEL_JOBS"
