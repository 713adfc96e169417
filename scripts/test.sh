#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian 12 machine it first installs the
# packages it needs. With --sanitize it builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer and fails on any report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

build="$root/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  extra=(-DLUMATRA_SANITIZE=ON -DLUMATRA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
fi

cmake -S "$root" -B "$build" -G Ninja -DLUMATRA_WERROR=ON "${extra[@]}"
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
