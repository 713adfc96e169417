#!/usr/bin/env bash
# Checks that every folder includes only its own headers and those of the layers below it (the
# layer diagram in README.md); a lower folder that includes a higher one fails the check.
#   scripts/check-layers.sh           check, listing each include that runs upwards
#   scripts/check-layers.sh --graph   also print how often each folder includes each other one
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder: the folders its sources may include besides its own. platform/qt is the Qt host on
# top of the class-library layer; velquin's one public header is velquin/Velquin.h.
declare -A allowed=(
  [codec]=""
  [platform]="platform/dialog platform/headless"
  [platform/dialog]="platform"
  [platform/headless]="platform platform/dialog"
  [platform/qt]="platform platform/dialog"
  [velquin]="platform"
  [tools]="platform"
  [res]="platform platform/dialog"
  [dialogs]="res platform platform/dialog"
  [image]="codec velquin/Velquin.h dialogs res platform platform/dialog"
  [app]="image dialogs res platform platform/dialog platform/qt"
  [cli]="image codec tools res platform platform/dialog platform/headless"
)
order="codec platform platform/dialog platform/headless velquin tools res dialogs image platform/qt app cli"

# The folder a source or header lives in, and the folder (or velquin's public header) it names.
folder_of() {
  case "$1" in
    platform/dialog/* | platform/headless/* | platform/qt/*) echo "${1%/*}" ;;
    *) echo "${1%%/*}" ;;
  esac
}
target_of() {
  case "$1" in
    velquin/Velquin.h) echo "velquin/Velquin.h" ;;
    platform/dialog/* | platform/headless/* | platform/qt/*) folder_of "$1" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

graph=0
[ "${1:-}" = "--graph" ] && graph=1
declare -A count=()
bad=0
for dir in $order; do
  while IFS= read -r file; do
    from=$(folder_of "$file")
    while IFS= read -r included; do
      to=$(target_of "$included")
      [ -n "$to" ] || continue
      [ -e "$included" ] || continue  # a system header such as <openjpeg.h> given in quotes
      [ "$to" = "$from" ] && continue
      [ "$to" = "velquin/Velquin.h" ] && [ "$from" = velquin ] && continue
      count["$from -> $to"]=$((${count["$from -> $to"]:-0} + 1))
      ok=0
      for a in ${allowed[$from]}; do
        if [ "$a" = "$to" ] || { [ "$a" = velquin/Velquin.h ] && [ "$to" = velquin/Velquin.h ]; }; then ok=1; fi
      done
      if [ $ok = 0 ]; then
        echo "check-layers.sh: $file includes \"$included\": $from may not reach $to" >&2
        bad=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$dir" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inl' \) | sort)
done

if [ $graph = 1 ]; then
  for edge in "${!count[@]}"; do printf '%5d  %s\n' "${count[$edge]}" "$edge"; done | sort -k2
fi
if [ $bad = 1 ]; then
  echo "check-layers.sh: includes run upwards (see the layer diagram in README.md)" >&2
  exit 1
fi
echo "check-layers.sh: every folder includes only its own layer and those below"
