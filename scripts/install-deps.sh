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
mapfile -t wanted < <(awk -v groups=" $* " '
  /^[[:space:]]*(#|$)/ { next }
  /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); next }
  index(groups, " " group " ") { print $1 }' "$list")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
