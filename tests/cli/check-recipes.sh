#!/usr/bin/env bash
# Runs the README's cluster recipes as they are printed there, with the engines played by the
# shell: the Slurm script under dash once per array task, with the variables Slurm sets; the
# Kubernetes Job's manifest read as YAML, checked for what it promises, and its container's
# shell run under dash once per index; the GNU parallel line over a stand-in ssh that runs each
# command in a plain shell with a plain PATH. /usr/bin/lumatra-cli and the image's lumatra-cli
# are the program under test, /shared a scratch folder; the inputs carry blanks, quotes and
# non-ASCII letters. Every recipe must convert every file once, the bytes those of one machine.
#
#   check-recipes.sh README LUMATRA-CLI CORPUS WORK
set -uo pipefail
readme=$1
cli=$(realpath "$2")
corpus=$3
work=$4
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }
[ -d "$corpus" ] || { echo "SKIP: no corpus at $corpus"; exit 77; }
rm -rf "$work"
shared="$work/shared"
mkdir -p "$shared/src/a b" "$shared/src/c" "$work/bin"

# The indented block of the README that starts with the line matching $1 (matched without the
# indentation); the check fails when the README has none.
block() {
  local text
  text=$(awk -v start="$1" '
    !inside && /^    / && substr($0, 5) ~ start { inside = 1 }
    inside && !/^    / { exit }
    inside { print substr($0, 5) }' "$readme")
  [ -n "$text" ] || fail "the README has no block starting '$1'"
  printf '%s\n' "$text"
}

# 24 inputs over three folders, as many files as shards in no recipe.
i=0
for f in "$corpus"/photo-bmp/kodim0*.bmp "$corpus"/bmp/wuffs/*.bmp "$corpus"/jpeg/libjpeg-turbo/testorig.jpg; do
  for copy in 1 2 3; do
    [ $i -lt 24 ] || break
    i=$((i + 1))
    case $((i % 3)) in 0) d="$shared/src/a b" ;; 1) d="$shared/src/c" ;; *) d="$shared/src" ;; esac
    cp "$f" "$d/photo $i 'q' \"x\" ü.${f##*.}"
  done
done
find "$shared/src" -type f | sort >"$shared/list.txt"
cp "$shared/list.txt" "$shared/photo list.txt"
mkdir -p "$work/one"
"$cli" convert -q --files-from "$shared/list.txt" --to jp2 --out-dir "$work/one" >/dev/null ||
  fail "one machine could not convert the list"
inputs=$(wc -l <"$shared/list.txt")

# The program where the recipes name it.
ln -s "$cli" "$work/bin/lumatra-cli"
localize() { sed -e "s#/usr/bin/lumatra-cli#$work/bin/lumatra-cli#g" -e "s#/shared#$shared#g"; }
fresh() {
  rm -rf "$shared/out" "$shared/out dir" "$shared/reports" "$shared/logs"
  mkdir -p "$shared/out" "$shared/out dir" "$shared/reports" "$shared/logs"
}
same_as_one_machine() { # FOLDER WHAT
  if diff -r "$work/one" "$1" >/dev/null; then
    pass "$2: every file converted once, the bytes of one machine"
  else
    fail "$2: the outputs differ from one machine's ($(find "$1" -type f | wc -l) of $inputs)"
  fi
}
records() { cat "$shared"/reports/*.jsonl 2>/dev/null | wc -l; }
skipped() { cat "$shared"/reports/*.jsonl 2>/dev/null | grep -c '"status":"skipped"'; }

# --- Slurm: the array's tasks one after another, each with the variables Slurm gives it
block '^#!/bin/sh' | localize >"$work/lumatra.sbatch"
grep -q -- '--shard auto ' "$work/lumatra.sbatch" && grep -q -- '--skip-existing' "$work/lumatra.sbatch" &&
  grep -q '^exec ' "$work/lumatra.sbatch" && pass "the Slurm script execs the converter with --shard auto" ||
  fail "the Slurm script lacks exec, --shard auto or --skip-existing"
array=$(sed -n 's/^#SBATCH --array=\([0-9]*-[0-9]*\).*/\1/p' "$work/lumatra.sbatch")
low=${array%-*}
high=${array#*-}
run_array() {
  for ((id = low; id <= high; id++)); do
    env SLURM_ARRAY_JOB_ID=7 SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_MIN=$low SLURM_ARRAY_TASK_MAX=$high \
      SLURM_ARRAY_TASK_COUNT=$((high - low + 1)) SLURM_ARRAY_TASK_STEP=1 dash "$work/lumatra.sbatch" \
      >>"$work/slurm.log" 2>&1 || { fail "Slurm task $id exited $?"; tail -3 "$work/slurm.log"; break; }
  done
}
fresh
run_array
same_as_one_machine "$shared/out" "Slurm array $array"
[ "$(records)" -eq "$inputs" ] && pass "the tasks' reports hold one record per input" ||
  fail "the tasks' reports hold $(records) records for $inputs inputs"
# A requeued array finds everything done.
run_array
[ "$(skipped)" -eq "$inputs" ] &&
  pass "the array run again skips every file" || fail "the array run again did not skip every file"
retry=$(block '^\$ lumatra-cli convert --dry-run' | sed 's/^\$ //; s/ >retry.txt$//' | localize)
rm "$shared/out/$(ls "$shared/out" | sed -n 5p)"
left=$(cd "$work" && PATH="$work/bin:$PATH" eval "$retry" 2>/dev/null | wc -l)
[ -n "$retry" ] && [ "$left" -eq 1 ] && pass "the retry list names the one output removed" ||
  fail "the retry list names $left inputs, not the one output removed"

# --- Kubernetes: the manifest, then its container's shell once per index
block '^apiVersion: batch/v1' >"$work/job.yaml"
if python3 -c 'import yaml' 2>/dev/null; then
  if python3 - "$work/job.yaml" >"$work/job.txt" 2>"$work/job.err" <<'PY'; then
import sys, yaml
job, claim = list(yaml.safe_load_all(open(sys.argv[1])))
spec = job["spec"]
container = spec["template"]["spec"]["containers"][0]
assert spec["completionMode"] == "Indexed"
assert spec["backoffLimitPerIndex"] >= 1
assert spec["template"]["spec"]["restartPolicy"] == "Never"
rules = spec["podFailurePolicy"]["rules"]
fail_index = [r for r in rules if r["action"] == "FailIndex"]
assert fail_index and 1 in fail_index[0]["onExitCodes"]["values"]
assert all(3 not in r.get("onExitCodes", {}).get("values", []) for r in rules), "exit 3 must be retried"
assert fail_index[0]["onExitCodes"]["containerName"] == container["name"]
assert container["resources"]["limits"]["cpu"] and container["resources"]["limits"]["memory"]
assert container["command"] == ["sh", "-c"]
assert claim["kind"] == "PersistentVolumeClaim" and "ReadWriteMany" in claim["spec"]["accessModes"]
volume = spec["template"]["spec"]["volumes"][0]["persistentVolumeClaim"]["claimName"]
assert volume == claim["metadata"]["name"]
print(spec["completions"])
print(container["args"][0])
PY
    completions=$(sed -n 1p "$work/job.txt")
    script=$(sed -n '2,$p' "$work/job.txt" | localize)
    pass "the Job's manifest: indexed, backoffLimitPerIndex, exit 1 fails the index and 3 is retried, limits, ReadWriteMany"
    [[ "$script" == "exec "* ]] && pass "the container's shell execs the converter" || fail "the container's shell does not exec"
    fresh
    for ((index = 0; index < completions; index++)); do
      env -i PATH="$work/bin:/usr/bin:/bin" JOB_COMPLETION_INDEX=$index dash -c "$script" >>"$work/pods.log" 2>&1 ||
        { fail "pod $index exited $?"; tail -3 "$work/pods.log"; break; }
    done
    same_as_one_machine "$shared/out" "the Job's $completions pods"
    [ "$(records)" -eq "$inputs" ] && pass "the pods' reports hold one record per input" ||
      fail "the pods' reports hold $(records) records for $inputs inputs"
    # A pod given no index stops instead of converting shard 1.
    env -i PATH="$work/bin:/usr/bin:/bin" dash -c "$script" >"$work/no-index.log" 2>&1
    [ $? -eq 2 ] && pass "a pod without JOB_COMPLETION_INDEX exits 2" || fail "a pod without JOB_COMPLETION_INDEX did not exit 2"
  else
    cat "$work/job.err"
    fail "the Job's manifest is not what it promises"
  fi
else
  echo "SKIP: python3-yaml is not installed: the Job's manifest is not read"
fi

# --- GNU parallel over a stand-in ssh
if have parallel; then
  cat >"$work/bin/ssh" <<'SSH'
#!/bin/sh
# The remote side of ssh on this machine: the command line run by sh with a plain environment.
while [ $# -gt 0 ]; do
  case "$1" in
    -o | -l | -p | -i | -S | -F) shift 2 ;;
    --) shift; break ;;
    -*) shift ;;
    *) break ;;
  esac
done
shift
[ "${1:-}" = -- ] && shift
exec env -i PATH=/usr/bin:/bin HOME="$HOME" SHELL=/bin/sh sh -c "$*"
SSH
  chmod +x "$work/bin/ssh"
  lines=$(block '^\$ cmd=' | sed 's/^\$ //' | localize | sed "s#^parallel #parallel --will-cite --ssh $work/bin/ssh #")
  fresh
  if (cd "$work" && eval "$lines") >"$work/parallel.log" 2>&1; then
    same_as_one_machine "$shared/out dir" "GNU parallel over four hosts"
  else
    tail -5 "$work/parallel.log"
    fail "the GNU parallel recipe failed"
  fi
else
  echo "SKIP: GNU parallel is not installed"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed or was skipped"
