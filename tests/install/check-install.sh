#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop and a shell find there: the
# programs and their private library, the caches the install updates, the desktop entry started
# as a menu and a file manager start it, AppStream, manual pages, completion.
#
#   check-install.sh BUILD WORK GUI [CMAKE]
#
# BUILD is the build folder, WORK a scratch folder (emptied), GUI 1/ON when the viewer is built.
# A check whose tool is not installed is skipped with a message; every other failure is counted
# and the script exits 1 when there was one.
set -uo pipefail
build=$1
work=$2
gui=$3
cmake=${4:-cmake}
here=$(cd "$(dirname "$0")" && pwd)
case "$gui" in 1 | ON | on | TRUE | true | YES | yes) gui=1 ;; *) gui=0 ;; esac

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
pass() { echo "ok: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
# The prefix is one the desktop reads, so the install updates its caches there.
if ! XDG_DATA_DIRS="$prefix/share" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
# Nothing may be found through the build tree or the caller's library path.
unset LD_LIBRARY_PATH
cd "$work" || exit 1

# --- programs and the private library
programs=(lumatra-cli)
[ "$gui" -eq 1 ] && programs+=(lumatra)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
done
stray=$(find "$prefix" -maxdepth 2 -path "$prefix/lib*" -name 'libvelquin*' | sort)
[ -z "$stray" ] && pass "no libvelquin directly under lib" || fail "libvelquin directly under lib: $stray"
private=$(find "$prefix" -path "$prefix/lib*/lumatra/libvelquin.so.*" | head -n 1)
[ -n "$private" ] && pass "libvelquin in lib*/lumatra/" || fail "no libvelquin in lib*/lumatra/"
namelinks=$(find "$prefix" -name 'libvelquin.so' | sort)
[ -z "$namelinks" ] && pass "no development link" || fail "development link installed: $namelinks"
[ ! -e "$prefix/include" ] && pass "no headers" || fail "headers installed under include/"
for p in "${programs[@]}"; do
  if have readelf; then
    runpath=$(readelf -d "$prefix/bin/$p" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    case "$runpath" in
      '$ORIGIN/../lib'*/lumatra) pass "$p runpath $runpath" ;;
      *) fail "$p runpath is '$runpath', not \$ORIGIN/../lib.../lumatra" ;;
    esac
  fi
done

if have readelf; then
  [ -z "$(readelf -d "$private" | grep -E 'R(UN)?PATH')" ] && pass "libvelquin has no search path of its own" ||
    fail "libvelquin carries a search path: $(readelf -d "$private" | grep -E 'R(UN)?PATH')"
fi

# Every installed ELF file hardened as Debian's packages are (control-flow marks are left out:
# Debian 12's C start files carry none, so no program linked with them can have them).
if [ "${LUMATRA_HARDENED:-1}" = 0 ]; then
  skip "hardening-check: this build is instrumented (sanitizers), not hardened"
elif have hardening-check; then
  while IFS= read -r elf; do
    if out=$(hardening-check --nocfprotection "$elf" 2>&1); then
      pass "hardening-check ${elf#"$prefix/"}"
    else
      echo "$out"
      fail "hardening-check ${elf#"$prefix/"}"
    fi
  done < <(find "$prefix" -type f \( -path '*/bin/*' -o -name '*.so*' \) | sort)
else
  skip "hardening-check is not installed (devscripts)"
fi

# A 2 x 2 BMP converted to JPEG 2000 by the installed tool: libvelquin found through the rpath.
bmp="$work/tiny.bmp"
printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0' >"$bmp"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >>"$bmp"
printf '\0\0\377\0\377\0\0\0\377\377\377\377\0\0\0\0' >>"$bmp"
if "$prefix/bin/lumatra-cli" convert "$bmp" "$work/tiny.jp2" >"$work/convert.log" 2>&1 &&
  [ -s "$work/tiny.jp2" ]; then
  pass "installed lumatra-cli converts to JP2"
else
  cat "$work/convert.log"
  fail "installed lumatra-cli could not convert to JP2"
fi

# --- the viewer without a display
if [ "$gui" -eq 1 ]; then
  if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$prefix/bin/lumatra" --help \
    >"$work/help.txt" 2>"$work/help.err" && [ -s "$work/help.txt" ]; then
    pass "lumatra --help with no display"
  else
    cat "$work/help.err"
    fail "lumatra --help does not work with no display"
  fi
fi

# --- desktop entry, AppStream, MIME type
if [ "$gui" -eq 1 ]; then
  desktop="$prefix/share/applications/org.lumatra.Lumatra.desktop"
  if [ ! -f "$desktop" ]; then
    fail "no desktop entry"
  else
    if have desktop-file-validate; then
      desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
    else
      skip "desktop-file-validate is not installed (desktop-file-utils)"
    fi
    grep -qx 'Exec=lumatra --open %F' "$desktop" && pass "Exec takes the files" || fail "Exec is not 'lumatra --open %F'"
    mimes=$(sed -n 's/^MimeType=//p' "$desktop")
    for t in image/bmp image/jpeg image/jp2 image/x-jp2-codestream image/x-lumatra-jpp; do
      [[ ";$mimes" == *";$t;"* ]] || fail "desktop entry does not offer $t"
    done
  fi
  metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
  if [ -z "$metainfo" ]; then
    fail "no AppStream metainfo"
  elif have appstreamcli; then
    appstreamcli validate --no-net "$metainfo" && pass "appstreamcli validate" || fail "appstreamcli validate"
  else
    skip "appstreamcli is not installed (appstream)"
  fi
fi
# The install updated the caches of a prefix the desktop reads.
if have update-mime-database; then
  grep -q 'image/x-lumatra-jpp:\*\.jpp' "$prefix/share/mime/globs2" 2>/dev/null &&
    pass "the install made *.jpp image/x-lumatra-jpp" ||
    fail "no image/x-lumatra-jpp for *.jpp in the prefix's MIME database after the install"
else
  skip "update-mime-database is not installed (shared-mime-info)"
fi
if [ "$gui" -eq 1 ] && have update-desktop-database; then
  grep -q '^image/x-lumatra-jpp=.*org\.lumatra\.Lumatra\.desktop' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null &&
    pass "the install's desktop database offers the viewer for JPP" ||
    fail "the prefix's mimeinfo.cache does not offer org.lumatra.Lumatra.desktop for JPP"
fi
# A prefix the desktop does not read keeps exactly the installed files.
"$cmake" --install "$build" --prefix "$work/elsewhere" >/dev/null 2>&1
[ ! -e "$work/elsewhere/share/mime/mime.cache" ] && pass "no caches written in a prefix the desktop does not read" ||
  fail "caches written in a prefix that no desktop reads"

# --- the desktop entry started from a menu (no file) and from a file manager (a file)
if [ "$gui" -eq 1 ]; then
  if have gio && have Xvfb && have xdotool; then
    (
      export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
      export PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share"
      mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
      unset QT_QPA_PLATFORM WAYLAND_DISPLAY
      # libxkbcommon hands strndup a buffer with no terminator, within its length: in an
      # instrumented viewer the strict string check would end the start-up there.
      [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
      # shellcheck source=scripts/own-xvfb.sh
      . "$here/../../scripts/own-xvfb.sh"
      trap stop_own_xvfb EXIT
      start_own_xvfb "$work" || exit 1
      status=0
      for args in "" "$bmp"; do
        title="Lumatra"
        [ -n "$args" ] && title="Lumatra - $(basename "$args")"
        # shellcheck disable=SC2086
        gio launch "$desktop" $args >"$work/gio.log" 2>&1 || { cat "$work/gio.log"; status=1; continue; }
        window=""
        # An instrumented viewer on a busy machine can take many seconds to show its window.
        for _ in $(seq 600); do
          window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
          [ -n "$window" ] && break
          sleep 0.1
        done
        if [ -n "$window" ]; then
          echo "ok: gio launch ${args:+with a file }shows the main window '$title'"
        else
          echo "FAIL: gio launch ${args:+with a file }showed no window named '$title'"
          status=1
        fi
        pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
        for _ in $(seq 50); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && sleep 0.1; done
      done
      exit $status
    ) || fail "the desktop entry does not start the viewer"
  else
    skip "gio, Xvfb or xdotool is not installed (libglib2.0-bin, xvfb, xdotool)"
  fi
fi

# --- manual pages
pages=(lumatra-cli)
[ "$gui" -eq 1 ] && pages+=(lumatra)
for page in "${pages[@]}"; do
  file="$prefix/share/man/man1/$page.1"
  if [ ! -f "$file" ]; then
    fail "no manual page $page.1"
  elif have man; then
    if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -P cat "$file" >"$work/$page.txt" 2>"$work/$page.err" &&
      [ ! -s "$work/$page.err" ] && grep -q '^NAME' "$work/$page.txt"; then
      pass "man -l $page.1"
    else
      cat "$work/$page.err"
      fail "man -l $page.1 does not render cleanly"
    fi
  else
    skip "man is not installed (man-db)"
  fi
done
if [ -f "$work/lumatra-cli.txt" ]; then
  for option in --files-from --shard --lib --quality --ratio --threads --quiet --from --to --out-dir --jobs \
    --null --skip-existing --report --dry-run --keep-tree --csv --json --plot; do
    grep -q -- "$option" "$work/lumatra-cli.txt" || fail "lumatra-cli.1 does not describe $option"
  done
fi

# --- every option that --help names is in the manual page and, for lumatra-cli, the completion
help_options() { # PROGRAM: the option names its --help text shows
  env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$1" --help 2>/dev/null |
    grep -oE '(^|[ ,[|])-(-[a-z][a-z0-9-]*|[a-zA-Z])\b' | sed 's/^[] ,[|]//' | sort -u
}
for page in "${pages[@]}"; do
  source_page="$prefix/share/man/man1/$page.1"
  [ -f "$source_page" ] || continue
  missing=""
  for option in $(help_options "$page"); do
    grep -qF -- "${option//-/\\-}" "$source_page" || missing+=" $option"
  done
  [ -z "$missing" ] && pass "$page.1 describes every option of $page --help" ||
    fail "$page.1 does not describe:$missing"
  if have mandoc; then
    lint=$(mandoc -Tlint "$source_page" 2>&1) && [ -z "$lint" ] && pass "mandoc -Tlint $page.1" ||
      { echo "$lint"; fail "mandoc -Tlint $page.1"; }
  else
    skip "mandoc is not installed"
  fi
done
completion="$prefix/share/bash-completion/completions/lumatra-cli"
if [ -f "$completion" ]; then
  missing=""
  for option in $(help_options lumatra-cli); do
    grep -qE -- "(^|[ '|])$option([ '|)]|\$)" "$completion" || missing+=" $option"
  done
  [ -z "$missing" ] && pass "the completion offers every option of lumatra-cli --help" ||
    fail "the completion does not offer:$missing"
fi

# --- completion
completion="$prefix/share/bash-completion/completions/lumatra-cli"
if [ ! -f "$completion" ]; then
  fail "no bash completion for lumatra-cli"
elif [ -f /usr/share/bash-completion/bash_completion ]; then
  # Completes as an interactive shell would: words so far, the cursor in the last one.
  complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion >/dev/null 2>&1; source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _lumatra_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
  }
  while IFS='|' read -r words want; do
    # shellcheck disable=SC2086
    got=$(complete_words $words "" | LC_ALL=C sort | tr '\n' ' ')
    [ "$got" = "$want" ] && pass "completion of '$words'" || fail "completion of '$words': have '$got', want '$want'"
  done <<'CASES'
lumatra-cli|--help --version compare convert 
lumatra-cli convert --lib|auto ijg own 
lumatra-cli convert --to|bmp jp2 jpc jpg jpp 
lumatra-cli convert in.bmp --from|bmp jp2 jpc jpg jpp 
lumatra-cli convert --shard|auto 
lumatra-cli convert -t|bmp jp2 jpc jpg jpp 
lumatra-cli convert -j| 
CASES
  got=$(complete_words lumatra-cli compare in.bmp -- | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "--csv --help --json --plot " ] && pass "completion of compare's options" ||
    fail "completion of 'lumatra-cli compare in.bmp --': have '$got'"
  got=$(complete_words lumatra-cli convert --sh | tr '\n' ' ')
  [ "$got" = "--shard " ] && pass "completion of an option name" || fail "completion of '--sh': have '$got'"
  got=$(complete_words lumatra-cli convert --lib=i | tr '\n' ' ')
  [ "$got" = "ijg " ] && pass "completion of --lib=VALUE" || fail "completion of '--lib=i': have '$got'"
else
  bash -n "$completion" && pass "completion parses (bash-completion not installed to run it)" ||
    fail "completion does not parse"
fi

[ -f "$prefix/share/doc/lumatra/LICENSE" ] && pass "licence" || fail "no LICENSE in share/doc/lumatra"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed or was skipped"
