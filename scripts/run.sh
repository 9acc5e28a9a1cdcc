#!/usr/bin/env bash
# Installs what is missing, builds, and opens the program; its arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/build.sh"
program="$QEL_BUILD/source/app/standalone/program/qel_program_artefacts/Release/Qel Chords"
if [ ! -x "$program" ]; then
  echo "The build ended without the program at $program." >&2
  exit 1
fi
exec "$program" "$@"
