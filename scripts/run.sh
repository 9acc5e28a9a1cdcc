#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/build.sh"
program="$(find "$QEL_BUILD" -path '*Qel Chords_artefacts*' -type f -name 'Qel Chords' -perm -u+x 2>/dev/null | head -n 1)"
if [ -z "$program" ]; then
  echo "Built the libraries, tools and tests. The standalone program is not part of the build yet."
  exit 0
fi
exec "$program" "$@"
