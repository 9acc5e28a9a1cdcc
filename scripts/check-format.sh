#!/usr/bin/env bash
# Checks that the C++ lines changed since a base commit follow .clang-format (clang-format 14).
# Only changed lines are checked: the code from before the check is JUCE style kept by hand,
# which clang-format reproduces nearly but not exactly.
#
# The base, in this order:
#   1. $QEL_FORMAT_BASE, when set (any commit name git knows);
#   2. the merge base of HEAD with the branch it lands on (`main`, or `origin/main` in a clone),
#      when HEAD is not already on it: everything the branch changed;
#   3. on that branch itself, HEAD's first parent: what the last landing (merge) changed.
# Uncommitted changes in the working tree are checked too.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat the changed lines in place
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check-format: $formatter is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

base="${QEL_FORMAT_BASE:-}"
if [ -z "$base" ]; then
  target=""
  for candidate in main origin/main; do
    if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then
      target="$candidate"
      break
    fi
  done
  if [ -n "$target" ]; then
    base="$(git merge-base HEAD "$target" || true)"
  fi
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
    base="$(git rev-parse -q --verify 'HEAD^1' || true)"
  fi
  if [ -z "$base" ]; then
    echo "check-format: no base commit (a single-commit clone?); set QEL_FORMAT_BASE" >&2
    exit 1
  fi
fi

paths=(source tests bench tools)
if [ "${1:-}" = "--fix" ]; then
  exec git clang-format-14 --force --binary "$formatter" --extensions h,cpp "$base" -- "${paths[@]}"
fi

out="$(git clang-format-14 --binary "$formatter" --extensions h,cpp --diff "$base" -- "${paths[@]}")"
case "$out" in
  "no modified files to format"|"clang-format did not modify any files")
    echo "check-format: the lines changed since $(git rev-parse --short "$base") follow .clang-format"
    ;;
  *)
    printf '%s\n' "$out"
    echo "check-format: the lines above, changed since $(git rev-parse --short "$base"), do not follow .clang-format;" \
         "scripts/check-format.sh --fix reformats them" >&2
    exit 1
    ;;
esac
