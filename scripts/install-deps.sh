#!/usr/bin/env bash
# Installs whatever of the named groups of scripts/debian-packages.txt is missing (apt-get;
# through sudo when not root).
#
#   scripts/install-deps.sh GROUP...      e.g. run tests bench fuzz package
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages.txt"
[ $# -gt 0 ] || { echo "usage: install-deps.sh GROUP... ($(sed -n 's/^\[\(.*\)\]$/\1/p' "$list" | tr '\n' ' '))" >&2; exit 2; }
for g in "$@"; do
  grep -qx "\[$g\]" "$list" || { echo "install-deps.sh: no group '$g' in $list" >&2; exit 2; }
done
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
mapfile -t wanted < <(awk -v groups=" $* " '
  /^[[:space:]]*(#|$)/ { next }
  /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); next }
  index(groups, " " group " ") { print $1 }' "$list")
# A line "a|b|c" names alternatives (a compiler of which releases carry different versions):
# one installed is enough, else the first one the archive has is installed.
known() { apt-cache show --no-all-versions "$1" >/dev/null 2>&1; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
updated=0
for line in "${wanted[@]}"; do
  IFS='|' read -r -a choices <<<"$line"
  have=0
  for p in "${choices[@]}"; do installed "$p" && have=1 && break; done
  [ "$have" -eq 1 ] && continue
  if [ ${#choices[@]} -eq 1 ]; then
    missing+=("$line")
    continue
  fi
  if [ "$updated" -eq 0 ] && ! known "${choices[0]}"; then
    ${sudo_cmd:-} apt-get update -qq
    updated=1
  fi
  pick=""
  for p in "${choices[@]}"; do known "$p" && pick=$p && break; done
  [ -n "$pick" ] || { echo "install-deps.sh: the archive has none of ${choices[*]}" >&2; exit 1; }
  missing+=("$pick")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
[ "$updated" -eq 1 ] || $sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
