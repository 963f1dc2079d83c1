#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from its clang-format
# layout; with --fix, rewrites those files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [[ "${1:-}" == "--fix" ]]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
if ! "$fmt" --dry-run --Werror "${files[@]}"; then
  echo "error: the files above are not laid out as .clang-format says; run scripts/check-format.sh --fix" >&2
  exit 1
fi
