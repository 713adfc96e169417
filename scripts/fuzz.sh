#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for a while, seeded from the
# shared corpus when it is beside the checkout, and prints the executions and seconds per target.
#
#   scripts/fuzz.sh [--seconds N] [--workers N] [--parallel N] [--ci] [TARGET...]
#
#   --seconds N   run time per target (default 60)
#   --workers N   fuzzing processes per target, sharing one corpus (default 1)
#   --parallel N  targets run at the same time (default 1; --ci: the number of cores)
#   --ci          a fresh corpus per run, about 60 s per target
#   TARGET        run only these targets (e.g. fuzz_load_bmp)
#
# Exits non-zero when any target found a crash, a leak, a timeout or an out-of-memory; the
# inputs are kept under build-fuzz/fuzz-work/<target>/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=60
workers=1
parallel=1
ci=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --ci) ci=1; parallel=$(nproc); shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

"$root/scripts/install-deps.sh" run fuzz

build="$root/build-fuzz"
read -r cc cxx < <("$root/scripts/pick-clang.sh")
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMATRA_FUZZ=ON -DLUMATRA_GUI=OFF -DLUMATRA_TESTS=OFF -DLUMATRA_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers

# Per target: the corpus folders its seeds come from, the file names that fit it, and the
# largest input it is given.
declare -A seed_dirs=(
  [fuzz_load_bmp]="bmp"
  [fuzz_jpeg_decoder]="jpeg jpeg-bad"
  [fuzz_jpp_decoder]=""
  [fuzz_jpeg_file]="jpeg jpeg-bad"
  [fuzz_velquin_decode]="j2k"
  [fuzz_velquin_bmp]="bmp"
  [fuzz_encoders]=""
)
declare -A seed_names=(
  [fuzz_load_bmp]="*.bmp"
  [fuzz_jpeg_decoder]="*.jpg *.jpeg"
  [fuzz_jpp_decoder]="*.jpp"
  [fuzz_jpeg_file]="*.jpg *.jpeg"
  [fuzz_velquin_decode]="*.j2k *.j2c *.jpc *.jp2"
  [fuzz_velquin_bmp]="*.bmp"
  [fuzz_encoders]=""
)
declare -A max_len=(
  [fuzz_load_bmp]=65536
  [fuzz_jpeg_decoder]=65536
  [fuzz_jpp_decoder]=16384
  [fuzz_jpeg_file]=65536
  [fuzz_velquin_decode]=65536
  [fuzz_velquin_bmp]=16384
  [fuzz_encoders]=4096
)

corpus=""
for c in "${LUMATRA_SHARED_DIR:-}/corpus" "$root/../shared/corpus"; do
  if [ -n "$c" ] && [ -d "$c" ] && [ "$c" != "/corpus" ]; then corpus=$(cd "$c" && pwd); break; fi
done
[ -n "$corpus" ] || echo "fuzz.sh: no shared corpus beside the checkout; fuzzing without its seeds"

targets=()
for t in fuzz_load_bmp fuzz_jpeg_decoder fuzz_jpp_decoder fuzz_jpeg_file fuzz_velquin_decode fuzz_velquin_bmp \
  fuzz_encoders; do
  [ -x "$build/fuzz/$t" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $t " ]]; then continue; fi
  targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target built yet (the readers they drive are not there)"
  exit 0
fi

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# Copies the seeds that fit a target into its work folder, so the read-only corpus is never
# written; libFuzzer adds what it finds to corpus/, which a local run keeps between runs.
prepare() {
  local t=$1 work=$2
  rm -rf "$work/seeds" "$work/findings" "$work"/log-*.txt
  [ "$ci" -eq 1 ] && rm -rf "$work/corpus"
  mkdir -p "$work/seeds" "$work/corpus" "$work/findings"
  if [ -d "$root/fuzz/seeds/$t" ]; then
    find "$root/fuzz/seeds/$t" -type f ! -name README.md -exec cp {} "$work/seeds/" \;
  fi
  [ -n "$corpus" ] || return 0
  local d n args=()
  for n in ${seed_names[$t]}; do args+=(-o -iname "$n"); done
  [ ${#args[@]} -gt 0 ] || return 0
  for d in ${seed_dirs[$t]}; do
    [ -d "$corpus/$d" ] || continue
    # Names are made unique by their folder, since several folders hold files of one name.
    find "$corpus/$d" -type f \( "${args[@]:1}" \) -print0 |
      while IFS= read -r -d '' f; do
        rel=${f#"$corpus/"}
        cp "$f" "$work/seeds/${rel//\//_}"
      done
  done
}

run_target() {
  local t=$1
  local work="$build/fuzz-work/$t"
  prepare "$t" "$work"
  local start end pids=() k
  start=$(date +%s.%N)
  for ((k = 0; k < workers; k++)); do
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -max_len="${max_len[$t]}" -print_final_stats=1 -reload=10 \
      -artifact_prefix="$work/findings/" "$work/corpus" "$work/seeds" >"$work/log-$k.txt" 2>&1 &
    pids+=($!)
  done
  local status=0
  for k in "${!pids[@]}"; do wait "${pids[$k]}" || status=1; done
  end=$(date +%s.%N)
  local execs
  execs=$(cat "$work"/log-*.txt | awk '/stat::number_of_executed_units:/ {s += $2} END {print s + 0}')
  local found note=""
  found=$(find "$work/findings" -type f | wc -l)
  if [ "$found" -gt 0 ]; then status=1; fi
  if [ "$status" -ne 0 ]; then note="  FINDING: see $work/findings and $work/log-*.txt"; fi
  printf '%-22s %12d executions in %5d s (%d worker(s), %d corpus files)%s\n' "$t" "$execs" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%d", b - a + 0.5}')" "$workers" \
    "$(find "$work/corpus" -type f | wc -l)" "$note" >"$work/summary.txt"
  return $status
}

echo "fuzz.sh: ${#targets[@]} target(s), $seconds s each, $workers worker(s) per target, $parallel at a time"
failed=0
running=()
for t in "${targets[@]}"; do
  run_target "$t" &
  running+=($!)
  if [ ${#running[@]} -ge "$parallel" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for p in "${running[@]}"; do wait "$p" || failed=1; done

for t in "${targets[@]}"; do cat "$build/fuzz-work/$t/summary.txt"; done
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: findings above; each one becomes a fixture under tests/reliability/fixtures" >&2
  exit 1
fi
