#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian 12 machine it first installs the
# packages it needs.
#
#   scripts/test.sh              the format check, then build (with -Werror) and every test
#   scripts/test.sh --sanitize   the same in build-asan with AddressSanitizer and
#                                UndefinedBehaviorSanitizer; any report fails
#   scripts/test.sh --tsan       the codec's threaded tests (names matching Parallel or Thread)
#                                in build-tsan with clang and ThreadSanitizer; any report fails
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=${1:-}
case "$mode" in
  "" | --sanitize | --tsan) ;;
  -h | --help) sed -n '2,9p' "$0"; exit 0 ;;
  *) echo "test.sh: unknown option $mode" >&2; exit 2 ;;
esac

build="$root/build"
groups=(run tests bench package)
extra=()
select=()
case "$mode" in
  --sanitize)
    build="$root/build-asan"
    extra=(-DLUMATRA_SANITIZE=ON -DLUMATRA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    ;;
  --tsan)
    build="$root/build-tsan"
    groups=(run tests fuzz)
    extra=(-DLUMATRA_TSAN=ON
      -DLUMATRA_GUI=OFF -DLUMATRA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    # The codec's tests whose names say they drive threads; none is an empty run, not a failure.
    select=(-L '^codec$' -R 'Parallel|Thread' --no-tests=ignore)
    ;;
esac

"$root/scripts/install-deps.sh" "${groups[@]}"
if [ "$mode" = --tsan ]; then
  read -r cc cxx < <("$root/scripts/pick-clang.sh")
  extra+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
fi
if [ -z "$mode" ]; then
  "$root/scripts/check-format.sh"
  "$root/scripts/check-layers.sh"
fi
cmake -S "$root" -B "$build" -G Ninja -DLUMATRA_WERROR=ON "${extra[@]}"
if [ "$mode" = --tsan ]; then
  # Only the codec's test programs: an instrumented lumatra or lumatra-cli, ten times slower than
  # the real one, is nothing anybody should find and run.
  cmake --build "$build" --target codec_parallel_tests
else
  cmake --build "$build"
fi
cd "$build"
if [ "$mode" = --tsan ]; then
  count=$(ctest -N "${select[@]}" | sed -n 's/^Total Tests: //p')
  echo "test.sh: ${count:-0} threaded codec test(s) under ThreadSanitizer"
fi
ctest --output-on-failure -j "$(nproc)" --timeout 600 "${select[@]}"
