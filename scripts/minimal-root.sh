#!/usr/bin/env bash
# Tries Lumatra as a new user of a minimal Debian 12 would meet it. Builds a minbase root with
# debootstrap from this machine's configured Debian mirror, clones the checkout into it and runs
# the README's two commands there: ./scripts/run.sh (the viewer on a virtual X server) and
# ./scripts/test.sh. Then builds the Debian packages with the README's command, installs
# lumatra-cli with apt into a second fresh root, where no Qt is, converts a file with it, and
# installs the viewer beside it. Prints each package's installed size and dependency count.
#
#   scripts/minimal-root.sh [--keep]
#
# Needs root (debootstrap, chroot, mounts). Everything is made under build-minimal-root/ in the
# checkout and removed at the end (--keep leaves the roots); the mounts are undone on any exit.
# Exits 77, with a message, when no Debian archive can be reached.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
case "${1:-}" in
  "") ;;
  --keep) keep=1 ;;
  -h | --help) sed -n '2,14p' "$0"; exit 0 ;;
  *) echo "minimal-root.sh: unknown option $1" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "minimal-root.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
say() { echo "minimal-root.sh: $*"; }

# The machine's mirror: the first deb source of its apt configuration that serves bookworm.
mirror=$(awk 'BEGIN { RS = ""; FS = "\n" }
  /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /(^|\n)Suites:[^\n]*bookworm([ \n]|$)/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); print u[2]; exit } }' \
  /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$mirror" ]; then
  mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
"$root/scripts/install-deps.sh" minimal-root
if ! wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/bookworm/Release"; then
  say "SKIPPED: the Debian archive $mirror cannot be reached"
  exit 77
fi

base="$root/build-minimal-root"
xvfb_pid=""
unmount_all() {
  # Deepest first; lazily, so a process still holding a file cannot keep a mount behind.
  awk -v b="$base/" 'index($2, b) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do umount -l "$m" 2>/dev/null || true; done
}
# The processes this script started in its roots (a virtual X server, a viewer), by their root.
stop_root_processes() {
  local p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    case "$r/" in "$base"/*) kill "${p#/proc/}" 2>/dev/null || true ;; esac
  done
}
cleanup() {
  local status=$?
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  stop_root_processes
  sleep 1
  unmount_all
  if [ "$keep" -eq 0 ] && [ -z "$(awk -v b="$base/" 'index($2, b) == 1' /proc/self/mounts)" ]; then
    rm -rf "$base"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unmount_all
rm -rf "$base"
mkdir -p "$base"

# A root as debootstrap leaves it, with this machine's apt sources (updates and security too),
# name service and resolver, and the kernel's file systems.
pristine="$base/pristine"
start=$(date +%s)
say "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$pristine" "$mirror" >"$base/debootstrap.log" 2>&1 ||
  { tail -20 "$base/debootstrap.log"; exit 1; }
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -q bookworm "$f" && cp "$f" "$pristine/etc/apt/sources.list.d/" && rm -f "$pristine/etc/apt/sources.list"
done
cp /etc/resolv.conf /etc/hosts "$pristine/etc/"
say "minbase root ready in $(($(date +%s) - start)) s"

# ROOT: a copy of the pristine root, mounted for use.
new_root() {
  cp -a "$pristine" "$1"
  mount -t proc proc "$1/proc"
  mount -t sysfs sysfs "$1/sys"
  mount --bind /dev "$1/dev"
  mount --bind /dev/pts "$1/dev/pts"
  mount -t tmpfs tmpfs "$1/dev/shm"
  mount -t tmpfs tmpfs "$1/tmp"
}
# ROOT COMMAND: runs COMMAND (a bash line) as root in ROOT, with a clean environment.
in_root() {
  local r=$1
  shift
  chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive ${DISPLAY:+DISPLAY=$DISPLAY} \
    bash -c "$*"
}

# --- the README's commands, as a new user runs them in a fresh clone
work="$base/work"
new_root "$work"
# What the user has done before the README: installed git and cloned. The virtual X server and
# xdotool stand for the user's display and eyes.
in_root "$work" 'apt-get update -qq && apt-get install -y -qq --no-install-recommends git ca-certificates xvfb xauth xdotool' \
  >"$base/harness-apt.log" 2>&1 || { tail -20 "$base/harness-apt.log"; exit 1; }
git clone -q --no-hardlinks "$root" "$work/root/lumatra"
if [ -d "$root/../shared" ]; then
  mkdir -p "$work/root/shared"
  mount --bind -o ro "$root/../shared" "$work/root/shared"
fi

say "./scripts/run.sh (the viewer on a virtual X server)"
start=$(date +%s)
in_root "$work" 'Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 & echo $! >/tmp/xvfb.pid; wait' &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/tmp/display" ] && break; sleep 0.1; done
[ -s "$work/tmp/display" ] || { cat "$work/tmp/xvfb.log"; say "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/tmp/display")"
in_root "$work" 'cd /root/lumatra && { ./scripts/run.sh >/tmp/run.log 2>&1 & echo $! >/tmp/run.pid; }
  for i in $(seq 1800); do
    xdotool search --onlyvisible --name "^Lumatra\$" >/dev/null 2>&1 && exit 0
    kill -0 $(cat /tmp/run.pid) 2>/dev/null || break
    sleep 0.2
  done
  exit 1' || { tail -30 "$work/tmp/run.log"; say "FAIL: run.sh showed no Lumatra window"; exit 1; }
in_root "$work" 'kill $(cat /tmp/run.pid) 2>/dev/null; sleep 1; kill $(cat /tmp/xvfb.pid) 2>/dev/null; true'
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
unset DISPLAY
say "ok: run.sh built the programs and showed the viewer's window ($(($(date +%s) - start)) s)"

say "./scripts/test.sh"
start=$(date +%s)
if ! in_root "$work" 'cd /root/lumatra && ./scripts/test.sh' >"$base/test.log" 2>&1; then
  tail -60 "$base/test.log"
  say "FAIL: test.sh in the minimal root (log $base/test.log)"
  exit 1
fi
grep -E 'tests passed|tests failed' "$base/test.log" | tail -1
say "$(grep -c '\*\*\*Skipped' "$base/test.log" || true) test(s) skipped (their reasons in $base/test.log)"
say "ok: test.sh ($(($(date +%s) - start)) s)"

say "dpkg-buildpackage -us -uc -b"
in_root "$work" 'cd /root/lumatra && dpkg-buildpackage -us -uc -b' >"$base/package.log" 2>&1 ||
  { tail -40 "$base/package.log"; say "FAIL: dpkg-buildpackage"; exit 1; }
debs="$base/debs"
mkdir -p "$debs"
cp "$work"/root/lumatra*_*.deb "$debs/"
ls "$debs"

# --- the packages installed with apt on a minimal root that has no Qt
target="$base/target"
new_root "$target"
mkdir -p "$target/tmp/debs"
cp "$debs"/*.deb "$target/tmp/debs/"
in_root "$target" 'apt-get update -qq' >/dev/null
# Size and count of what apt adds to minbase for each package alone.
for p in lumatra-cli lumatra; do
  in_root "$target" "apt-get install -s --no-install-recommends /tmp/debs/${p}_*.deb /tmp/debs/lumatra-velquin_*.deb" \
    >"$base/$p.simulated"
  count=$(grep -c '^Inst ' "$base/$p.simulated")
  mapfile -t names < <(awk '/^Inst / && $2 !~ /^lumatra/ { print $2 }' "$base/$p.simulated")
  kb=$(in_root "$target" "dpkg-deb -f /tmp/debs/${p}_*.deb Installed-Size; dpkg-deb -f /tmp/debs/lumatra-velquin_*.deb Installed-Size;
    apt-cache show --no-all-versions ${names[*]} 2>/dev/null | sed -n 's/^Installed-Size: //p'" | awk '{ s += $1 } END { print s }')
  say "$p: $(in_root "$target" "dpkg-deb -f /tmp/debs/${p}_*.deb Installed-Size") KiB installed by itself"
  say "$p on minbase: $count packages with it (itself, lumatra-velquin and $((count - 2)) dependencies)," \
    "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }') MiB installed"
done
in_root "$target" 'apt-get install -y -qq --no-install-recommends /tmp/debs/lumatra-cli_*.deb /tmp/debs/lumatra-velquin_*.deb' \
  >"$base/install-cli.log" 2>&1 || { tail -20 "$base/install-cli.log"; say "FAIL: apt install lumatra-cli"; exit 1; }
if in_root "$target" 'dpkg-query -W -f "\${Package}\n" | grep -i qt'; then
  say "FAIL: installing lumatra-cli brought Qt"
  exit 1
fi
# A 2 x 2 BMP, through JPEG 2000 and back: the installed converter and its private library.
printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0' >"$target/tmp/in.bmp"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\377\0\377\0\0\0\377\377\377\377\0\0\0\0' >>"$target/tmp/in.bmp"
in_root "$target" 'cd /tmp && lumatra-cli convert in.bmp out.jp2 && lumatra-cli convert out.jp2 back.bmp &&
  lumatra-cli convert -q in.bmp out.jpg && test -s back.bmp && test -s out.jpg' ||
  { say "FAIL: the installed lumatra-cli did not convert"; exit 1; }
say "ok: apt installed lumatra-cli without Qt; it converted BMP to JP2 and back, and to JPG"
in_root "$target" 'apt-get install -y -qq --no-install-recommends /tmp/debs/lumatra_*.deb && lumatra --version' \
  >"$base/install-viewer.log" 2>&1 || { tail -20 "$base/install-viewer.log"; say "FAIL: apt install lumatra"; exit 1; }
say "ok: apt installed the viewer beside it ($(tail -n 1 "$base/install-viewer.log"))"
say "every step passed"
