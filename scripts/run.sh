#!/usr/bin/env bash
# Builds the two programs (no tests, no benchmarks) into build-run and starts the viewer. On a
# fresh Debian 12 machine it first installs the packages they need to build and run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DLUMATRA_TESTS=OFF -DLUMATRA_BENCH=OFF
cmake --build "$build" --target lumatra lumatra-cli
# Without a display Qt would abort; a platform chosen on purpose (QT_QPA_PLATFORM) is left to Qt.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the viewer cannot start." >&2
  echo "run.sh: built $build/app/lumatra; run it from a desktop session, or use" >&2
  echo "run.sh: $build/cli/lumatra-cli --help" >&2
  exit 1
fi
exec "$build/app/lumatra" "$@"
