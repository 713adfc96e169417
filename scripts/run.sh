#!/usr/bin/env bash
# Builds Lumatra and starts it. On a fresh Debian 12 machine it first installs the packages it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build"
if [ -x "$root/build/app/lumatra" ]; then
  exec "$root/build/app/lumatra"
fi
exec "$root/build/cli/lumatra-cli" --help
