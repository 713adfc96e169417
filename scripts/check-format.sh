#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; lists the ones that are
# not and exits 1. Changes nothing (format a file with clang-format -i).
#
#   scripts/check-format.sh [FILE...]     default: every tracked *.cpp, *.h and *.inl
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" format
tool=""
for candidate in clang-format clang-format-14; do
  if command -v "$candidate" >/dev/null; then tool=$candidate; break; fi
done
[ -n "$tool" ] || { echo "check-format.sh: clang-format is not installed" >&2; exit 2; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.inl')
fi
bad=()
for f in "${files[@]}"; do
  "$tool" --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s\n' "${bad[@]}"
  echo "check-format.sh: ${#bad[@]} of ${#files[@]} file(s) differ from .clang-format" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} file(s) formatted"
