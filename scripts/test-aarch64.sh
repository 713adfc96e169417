#!/usr/bin/env bash
# Builds the codec and its tests for aarch64 with Debian's cross compiler and runs them under
# qemu-user-static: the reference and the portable path, the one ARM64 runs, proved equal there.
# GoogleTest is built from the sources libgtest-dev ships. The tests that need the IJG library as
# their oracle or to write their input are reported as skipped: it has no aarch64 build here.
#
#   scripts/test-aarch64.sh        build into build-aarch64 and run the tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" run tests cross
build="$root/build-aarch64"
cmake -S "$root/tests/codec/aarch64" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/aarch64-toolchain.cmake" -DLUMATRA_SHARED_DIR="$root/../shared"
cmake --build "$build"
cd "$build"
ctest -j"$(nproc)" --timeout 600 --output-on-failure
