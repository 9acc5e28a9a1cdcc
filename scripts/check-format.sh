#!/usr/bin/env bash
# Checks that every C++ file under source, tests, bench and tools follows .clang-format
# (clang-format 14), tracked or not yet added.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat the files in place
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check-format: $formatter is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
  'source/*.h' 'source/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'tools/*.h' 'tools/*.cpp')
present=()
for f in "${files[@]}"; do
  [ -f "$f" ] && present+=("$f")
done

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${present[@]}" | xargs -0 -n 50 -P "$(nproc)" "$formatter" -i
  exit 0
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if printf '%s\0' "${present[@]}" | xargs -0 -n 50 -P "$(nproc)" "$formatter" --dry-run -Werror 2>"$log"; then
  echo "check-format: all ${#present[@]} C++ files follow .clang-format"
else
  cat "$log" >&2
  echo "check-format: the files above do not follow .clang-format; scripts/check-format.sh --fix reformats them" >&2
  exit 1
fi
