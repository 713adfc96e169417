#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source as the README says (dpkg-buildpackage -us
# -uc -b) and checks them as Debian's tools and a user meet them: lintian --pedantic with no
# error and no warning, every program and library hardened, the dependencies dpkg-shlibdeps
# found (the converter without Qt), the private library where only the programs look, and the
# converter run from the unpacked packages.
#
#   check-debian.sh SOURCE WORK
#
# Exits 77 (skipped) when debhelper is not installed; a check whose tool is missing is skipped
# with a message.
set -uo pipefail
source=$1
work=$2
have() { command -v "$1" >/dev/null 2>&1; }
if ! have dpkg-buildpackage || ! have dh; then
  echo "SKIP: dpkg-buildpackage or debhelper is not installed (scripts/install-deps.sh package)"
  exit 77
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
pass() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work/src/lumatra"
# The source as a clone has it: tracked and new files, no build folders.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z -co --exclude-standard | grep -zv '^build' | tar -c --null -T - -f -) |
    tar -x -C "$work/src/lumatra"
else
  tar -c -C "$source" --exclude='./build*' --exclude='./obj-*' . | tar -x -C "$work/src/lumatra"
fi
if ! (cd "$work/src/lumatra" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "FAIL: dpkg-buildpackage -us -uc -b"
  exit 1
fi
pass "dpkg-buildpackage -us -uc -b"
cd "$work/src" || exit 1
deb() { find . -maxdepth 1 -name "${1}_*.deb" | head -n 1; }
for p in lumatra lumatra-cli lumatra-velquin lumatra-dbgsym lumatra-cli-dbgsym lumatra-velquin-dbgsym; do
  [ -n "$(deb "$p")" ] || fail "no package $p"
done

# --- lintian: nothing but information tags
if have lintian; then
  changes=$(find . -maxdepth 1 -name '*.changes' | head -n 1)
  lintian --pedantic --info --display-experimental "$changes" >"$work/lintian.txt" 2>&1
  if grep -E '^[EW]: ' "$work/lintian.txt"; then
    fail "lintian --pedantic reports errors or warnings"
  else
    pass "lintian --pedantic: no error, no warning, $(grep -c '^[IPX]: ' "$work/lintian.txt") other tag(s)"
    grep -E '^[IPX]: ' "$work/lintian.txt"
  fi
else
  skip "lintian is not installed"
fi

# --- contents
for p in lumatra lumatra-cli lumatra-velquin; do
  dpkg-deb -x "$(deb "$p")" "$work/root"
  dpkg-deb -c "$(deb "$p")" | awk '{print $6}' >"$work/$p.contents"
  dpkg-deb -e "$(deb "$p")" "$work/$p.control"
done
want() { # PACKAGE PATH-PATTERN WHAT
  grep -qx "$2" "$work/$1.contents" && pass "$1 holds $3" || fail "$1 has no $3"
}
want lumatra './usr/bin/lumatra' "the viewer"
want lumatra './usr/share/applications/org.lumatra.Lumatra.desktop' "the desktop entry"
want lumatra './usr/share/metainfo/org.lumatra.Lumatra.metainfo.xml' "the AppStream metainfo"
want lumatra './usr/share/mime/packages/lumatra.xml' "the JPP MIME type"
want lumatra './usr/share/man/man1/lumatra.1.gz' "its compressed manual page"
want lumatra-cli './usr/bin/lumatra-cli' "the converter"
want lumatra-cli './usr/share/man/man1/lumatra-cli.1.gz' "its compressed manual page"
want lumatra-cli './usr/share/bash-completion/completions/lumatra-cli' "the completion"
want lumatra-velquin './usr/lib/lumatra/libvelquin.so.1' "the private libvelquin"
for p in lumatra lumatra-cli lumatra-velquin; do
  want "$p" "./usr/share/doc/$p/copyright" "a copyright file"
  if grep -E 'libvelquin\.so$|^\./usr/lib/[^/]*-linux-gnu/|^\./usr/include' "$work/$p.contents"; then
    fail "$p ships a public library path, a development link or headers"
  fi
  # No ldconfig for a folder ld.so never reads.
  if grep -qs ldconfig "$work/$p.control/triggers" "$work/$p.control/postinst" "$work/$p.control/postrm"; then
    fail "$p runs or triggers ldconfig"
  else
    pass "$p has no ldconfig trigger or script"
  fi
done

# --- dependencies, as dpkg-shlibdeps read them
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
for d in libc6 libjpeg62-turbo libqt6widgets6 fonts-wqy-microhei lumatra-velquin; do
  [[ "$(depends lumatra)" == *"$d"* ]] || fail "lumatra does not depend on $d ($(depends lumatra))"
done
for d in libc6 libjpeg62-turbo lumatra-velquin; do
  [[ "$(depends lumatra-cli)" == *"$d"* ]] || fail "lumatra-cli does not depend on $d ($(depends lumatra-cli))"
done
[[ "$(depends lumatra-velquin)" == *libopenjp2-7* ]] || fail "lumatra-velquin does not depend on libopenjp2-7"
if [[ "$(depends lumatra-cli)" == *qt* ]]; then
  fail "lumatra-cli depends on Qt: $(depends lumatra-cli)"
else
  pass "lumatra-cli needs no Qt ($(depends lumatra-cli))"
fi

# --- hardening of every ELF file the packages install
if have hardening-check; then
  while IFS= read -r elf; do
    # Control-flow marks are left out: Debian 12's C start files carry none.
    out=$(hardening-check --nocfprotection "$elf" 2>&1) && pass "hardening-check ${elf#"$work/root"}" ||
      { echo "$out"; fail "hardening-check ${elf#"$work/root"}"; }
  done < <(find "$work/root" -type f \( -path '*/bin/*' -o -name '*.so*' \) | sort)
else
  skip "hardening-check is not installed (devscripts)"
fi

# --- the unpacked converter finds its library through its rpath, nothing else
bmp="$work/tiny.bmp"
printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0' >"$bmp"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\377\0\377\0\0\0\377\377\377\377\0\0\0\0' >>"$bmp"
if env -u LD_LIBRARY_PATH "$work/root/usr/bin/lumatra-cli" convert "$bmp" "$work/tiny.jpc" >"$work/convert.log" 2>&1 &&
  [ -s "$work/tiny.jpc" ]; then
  pass "the packaged lumatra-cli converts to JPC"
else
  cat "$work/convert.log"
  fail "the packaged lumatra-cli could not convert to JPC"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed or was skipped"
