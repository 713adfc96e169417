#!/usr/bin/env bash
# Builds the codec and its tests for aarch64 with Debian's cross compiler and runs them under
# qemu-user-static: the reference and the portable path, the one ARM64 runs, proved equal there.
# GoogleTest is built from the sources libgtest-dev ships. The IJG library, the tests' oracle, has
# no aarch64 build here, so the same tests first run on this machine with the library, which
# records each of its answers (streams it wrote, pictures it decoded); the aarch64 tests replay
# them, and fail where they ask the library about an input the host never gave it.
#
#   scripts/test-aarch64.sh        record in build-aarch64-oracle, test in build-aarch64
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# bench brings djpeg, the oracle of damaged streams
"$root/scripts/install-deps.sh" run tests bench cross
oracle="$root/build-aarch64-oracle"
records="$oracle/ijg-records"
build="$root/build-aarch64"
# Optimised as the main build is, without its debug information, which costs a quarter of the
# compile time and serves no run here.
common=(-G Ninja -DLUMATRA_SHARED_DIR="$root/../shared" -DLUMATRA_IJG_RECORDS="$records" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG")
cmake -S "$root/tests/codec/aarch64" -B "$oracle" "${common[@]}"
cmake -S "$root/tests/codec/aarch64" -B "$build" "${common[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/aarch64-toolchain.cmake"
cmake --build "$oracle"
rm -rf "$records"
(cd "$oracle" && ctest -j"$(nproc)" --timeout 600 --output-on-failure)
cmake --build "$build"
cd "$build"
ctest -j"$(nproc)" --timeout 600 --output-on-failure
