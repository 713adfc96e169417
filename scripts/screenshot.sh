#!/usr/bin/env bash
# Starts lumatra on a virtual X server (Xvfb), opens an image the way a user would (Ctrl+O,
# the file name typed into the open dialog, Enter) and saves a picture of the screen.
#
#   scripts/screenshot.sh [IMAGE] [OUT.png]
#
# IMAGE defaults to the corpus photo kodim23.bmp, OUT.png to lumatra-screenshot.png. The
# program is taken from $LUMATRA_BIN, else build/app/lumatra (test.sh), else
# build-run/app/lumatra (run.sh). Num Lock is switched on in the virtual server so that its
# status-bar indicator shows; the server picks a free display number itself (-displayfd), so no
# other X server is ever typed into or captured. Needs xvfb and xdotool; the picture is taken
# with ImageMagick's import where installed, else with the build's lumatra_screengrab.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
image=$(realpath "${1:-$root/../shared/corpus/photo-bmp/kodim23.bmp}")
out=$(realpath -m "${2:-lumatra-screenshot.png}")
bin=${LUMATRA_BIN:-}
if [ -z "$bin" ]; then
  bin=$root/build/app/lumatra
  [ -x "$bin" ] || [ ! -x "$root/build-run/app/lumatra" ] || bin=$root/build-run/app/lumatra
fi
[ -x "$bin" ] || { echo "screenshot.sh: no program at $bin (build first, or set LUMATRA_BIN)" >&2; exit 1; }
[ -f "$image" ] || { echo "screenshot.sh: no image at $image" >&2; exit 1; }
grab=""
if command -v import >/dev/null; then
  grab="import -window root"
elif [ -x "$(dirname "$bin")/../tests/app/lumatra_screengrab" ]; then
  grab="$(dirname "$bin")/../tests/app/lumatra_screengrab"
else
  echo "screenshot.sh: neither ImageMagick's import nor lumatra_screengrab is there" >&2
  exit 1
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done

# A private profile and runtime folder: the user's own recent-file list stays untouched.
scratch=$(mktemp -d)
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

app_pid=""
own_xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_own_xvfb
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# shellcheck source=scripts/own-xvfb.sh
. "$root/scripts/own-xvfb.sh"
start_own_xvfb "$scratch"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$bin" >"$scratch/lumatra.log" 2>&1 &
app_pid=$!

# Waits for a window whose title matches, and prints its id.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshot.sh: no window named '$1' appeared" >&2
  cat "$scratch/lumatra.log" >&2
  return 1
}

main=$(wait_window '^Lumatra$')
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 900
sleep 0.5
xdotool mousemove --window "$main" 640 450 windowfocus --sync "$main"
xdotool key --window "$main" ctrl+o
dialog=$(wait_window '^打开$')
xdotool windowfocus --sync "$dialog"
sleep 0.3
# The file-name field has the focus in the open dialog.
xdotool type --delay 20 "$image"
xdotool key Return
sleep 1.5
# A box the reader may show (the own codec reports its decoding time) is closed with Enter.
boxes=$(xdotool search --onlyvisible --name '^Lumatra$' 2>/dev/null | grep -vx "$main" || true)
for box in $boxes; do
  xdotool windowfocus --sync "$box" key Return
  sleep 0.5
done
xdotool key Num_Lock
xdotool mousemove 1270 890
sleep 1
$grab "$out"
echo "screenshot written to $out"
