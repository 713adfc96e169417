#!/usr/bin/env bash
# Checks the Containerfile against the packages it installs, where no registry can be reached:
# the base image and the entry point, each COPY source matching exactly one package, and the RUN
# step run as the image build would run it, in a stand-in root: apt-get is a stand-in that
# resolves the packages' dependencies against this Debian 12 system's archive lists (apt-get
# --simulate) and unpacks them into the root, and the step's paths are taken into the root. Then
# the entry point runs from the root as a container would: --version, and a conversion.
# Where a container engine answers and holds the base image, the image is also built for real.
#
#   check-containerfile.sh SOURCE DEBS WORK
#
# DEBS is a folder holding lumatra-cli_*.deb and lumatra-velquin_*.deb (the debian_packages
# test leaves them in its work folder); without them it exits 77 (skipped).
set -uo pipefail
source=$1
debs=$2
work=$3
containerfile="$source/Containerfile"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

[ -f "$containerfile" ] || { echo "FAIL: no Containerfile in $source"; exit 1; }
if ! compgen -G "$debs/lumatra-cli_*.deb" >/dev/null; then
  echo "SKIP: no lumatra-cli package in $debs (build it with dpkg-buildpackage -us -uc -b)"
  exit 77
fi

# The instructions, continuation lines joined.
instructions=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$containerfile" | grep -v '^[[:space:]]*#' | grep -v '^[[:space:]]*$')
from=$(grep -E '^FROM ' <<<"$instructions" | awk '{print $2}')
[ "$from" = debian:12-slim ] && pass "FROM debian:12-slim" || fail "FROM is '$from', not debian:12-slim"
entry=$(grep -E '^ENTRYPOINT ' <<<"$instructions" | sed 's/^ENTRYPOINT //')
[ "$entry" = '["lumatra-cli"]' ] && pass 'ENTRYPOINT ["lumatra-cli"]' || fail "ENTRYPOINT is '$entry'"

rm -rf "$work"
root="$work/root"
mkdir -p "$root/var/lib/apt/lists" "$work/bin"
touch "$root/var/lib/apt/lists/lock"

# COPY SOURCE... DEST: every source matches one package of the folder.
copy=$(grep -E '^COPY ' <<<"$instructions")
read -r -a words <<<"${copy#COPY }"
dest=${words[-1]}
unset 'words[-1]'
mkdir -p "$root$dest"
for pattern in "${words[@]}"; do
  # shellcheck disable=SC2206
  matches=($debs/$pattern)
  if [ "${#matches[@]}" -eq 1 ] && [ -f "${matches[0]}" ]; then
    cp "${matches[0]}" "$root$dest" && pass "COPY $pattern: $(basename "${matches[0]}")"
  else
    fail "COPY $pattern matches ${#matches[@]} files in $debs"
  fi
done

# apt-get as the image build meets it, minus the network.
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
set -euo pipefail
root=$LUMATRA_STANDIN_ROOT
case "$1" in
  update) echo "apt-get update: left to the image build" ;;
  install)
    shift
    files=()
    for word in "$@"; do
      case "$word" in
        -y | --no-install-recommends) ;;
        -*) echo "apt-get stand-in: unexpected option $word" >&2; exit 100 ;;
        *) files+=("$word") ;;
      esac
    done
    [[ " $* " == *" --no-install-recommends "* ]] || { echo "apt-get install without --no-install-recommends" >&2; exit 100; }
    [[ " $* " == *" -y "* ]] || { echo "apt-get install without -y would wait for an answer" >&2; exit 100; }
    [ "${#files[@]}" -gt 0 ] || { echo "apt-get install of nothing" >&2; exit 100; }
    # What Debian 12's archive must provide; the packages' own names resolve between them.
    /usr/bin/apt-get --simulate install --no-install-recommends "${files[@]}" >"$root/../simulate.log" 2>&1 || {
      cat "$root/../simulate.log" >&2
      exit 100
    }
    for f in "${files[@]}"; do dpkg-deb -x "$f" "$root"; done
    ;;
  *) echo "apt-get stand-in: unexpected command $1" >&2; exit 100 ;;
esac
STANDIN
chmod +x "$work/bin/apt-get"

# RUN, with the paths of the image taken into the root.
run=$(grep -E '^RUN ' <<<"$instructions" | sed 's/^RUN //')
rebased=$(sed -e "s#/tmp/#$root/tmp/#g" -e "s#/var/lib/apt/#$root/var/lib/apt/#g" <<<"$run")
if [[ "$rebased" == *" / "* || "$rebased" == *" /*"* ]]; then
  fail "the RUN step names a path outside what the check can take into its root: $run"
elif env -i PATH="$work/bin:$root/usr/bin:/usr/sbin:/usr/bin:/sbin:/bin" LUMATRA_STANDIN_ROOT="$root" \
  sh -ec "$rebased" >"$work/run.log" 2>&1; then
  pass "RUN: $run"
else
  cat "$work/run.log"
  fail "RUN failed: $run"
fi
[ ! -e "$root/tmp/packages" ] && pass "the copied packages are removed" || fail "the copied packages stay in the image"
[ -z "$(ls -A "$root/var/lib/apt/lists")" ] && pass "the package lists are removed" || fail "the package lists stay in the image"
grep -q 'lumatra-cli' "$work/simulate.log" && grep -q '^Inst lumatra-cli' "$work/simulate.log" &&
  pass "apt-get resolves the packages' dependencies on Debian 12 ($(grep -c '^Inst ' "$work/simulate.log") to install here)" ||
  fail "apt-get --simulate did not install lumatra-cli"
if grep '^Inst ' "$work/simulate.log" | grep -qi 'qt\|libx11\|mesa'; then
  fail "installing the converter pulls in a window system: $(grep '^Inst ' "$work/simulate.log" | tr '\n' ' ')"
fi

# ENTRYPOINT, as a container runs it: the root's programs and nothing of the build tree.
bmp="$work/tiny.bmp"
printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0' >"$bmp"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\377\0\377\0\0\0\377\377\377\377\0\0\0\0' >>"$bmp"
entrypoint() { env -i PATH="$root/usr/bin:/usr/bin:/bin" lumatra-cli "$@"; }
version=$(entrypoint --version 2>&1) && pass "the entry point runs: $version" || fail "the entry point does not run: $version"
if entrypoint convert -q -t jp2 -o "$work" "$bmp" >"$work/convert.log" 2>&1 && [ -s "$work/tiny.jp2" ]; then
  pass "the entry point converts a batch to JP2"
else
  cat "$work/convert.log"
  fail "the entry point could not convert"
fi

# The real build, where an engine answers and has the base image (no pull is attempted).
engine=""
for e in podman docker; do
  if have "$e" && timeout 20 "$e" image inspect debian:12-slim >/dev/null 2>&1; then
    engine=$e
    break
  fi
done
if [ -n "$engine" ]; then
  mkdir -p "$work/context"
  cp "$debs"/lumatra-cli_*.deb "$debs"/lumatra-velquin_*.deb "$work/context/"
  if timeout 600 "$engine" build --pull=never -f "$containerfile" -t lumatra-cli:check "$work/context" >"$work/build.log" 2>&1 &&
    timeout 60 "$engine" run --rm lumatra-cli:check --version >"$work/image.log" 2>&1; then
    pass "$engine built the image and ran it: $(cat "$work/image.log")"
  else
    tail -20 "$work/build.log"
    fail "$engine could not build or run the image"
  fi
else
  echo "SKIP: no container engine with debian:12-slim at hand: the image itself is not built"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed or was skipped"
