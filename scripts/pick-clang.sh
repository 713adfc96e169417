#!/usr/bin/env bash
# Prints the C and C++ compilers of the clang that the instrumented builds (libFuzzer,
# ThreadSanitizer) use: the first installed of the versions scripts/debian-packages.txt names
# in its fuzz group (clang-14 on Debian 12, a newer one where a release has no clang-14), else
# plain clang. Exits 1 when there is none.
set -euo pipefail
list="$(cd "$(dirname "$0")" && pwd)/debian-packages.txt"
versions=$(awk '/^\[fuzz\]$/ { g = 1; next } /^\[/ { g = 0 } g && /^clang-[0-9]/ { print $1 }' "$list" |
  tr '|' '\n' | sed -n 's/^clang-\([0-9][0-9]*\)$/\1/p')
for v in $versions; do
  if command -v "clang-$v" >/dev/null && command -v "clang++-$v" >/dev/null; then
    echo "clang-$v clang++-$v"
    exit 0
  fi
done
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  echo "clang clang++"
  exit 0
fi
echo "pick-clang.sh: no clang installed (scripts/install-deps.sh fuzz)" >&2
exit 1
