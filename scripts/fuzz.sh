#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs one target (or each in turn).
#
# Usage: scripts/fuzz.sh [import|tavlo|core|all] [runs]
#   runs       executions in all (default 100000, or no limit when FUZZ_SECONDS
#              is set), shared by the processes
# Environment:
#   FUZZ_SECONDS  time limit in seconds for the run of each target (each
#                 process stops after it); the run ends at whichever limit,
#                 runs or seconds, comes first
#   FUZZ_JOBS     processes run side by side (default 1)
#   FUZZ_MAX_LEN  longest input in bytes (default 65536 for import, 32768 otherwise)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang (default 20)
#   FUZZ_SAMPLES  folder of real exports (*.txt, *.isi) used as extra seeds
#                 (default ../shared/wos-samples, beside the project's folder);
#                 without it the run goes on with the other seeds
#   BUILD_JOBS    parallel compile jobs (default: the number of cores)
#
# New inputs go to build/fuzz/corpus/<target> (kept between runs, never
# committed); the committed corpus fuzz/corpus/<target> is read only. Crashes
# are written to build/fuzz/findings/<target>/; once fixed, a minimised one
# belongs in fuzz/corpus/<target> as a regression input. The seeds and the
# targets' working folders live in a work folder of this run, removed when the
# script ends, also when it is interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
target=${1:-all}
seconds=${FUZZ_SECONDS:-}
runs=${2:-}
[ -n "$runs" ] || [ -n "$seconds" ] || runs=100000
jobs=${FUZZ_JOBS:-1}
timeout=${FUZZ_TIMEOUT:-20}
samples=${FUZZ_SAMPLES:-$root/../shared/wos-samples}

usage="usage: [FUZZ_SECONDS=seconds] scripts/fuzz.sh [import|tavlo|core|all] [runs]"
case "$target" in
  import|tavlo|core) targets=("$target") ;;
  all) targets=(import tavlo core) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
for n in "$runs" "$seconds"; do
  case "$n" in
    "") ;;
    *[!0-9]* | 0*) echo "$usage (runs and seconds: whole numbers above 0)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --tests
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWOS2DBF_FUZZ=ON -DWOS2DBF_SANITIZE=ON -DWOS2DBF_TESTS=OFF -DWOS2DBF_WERROR=OFF >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target wos2dbf fuzz_import fuzz_tavlo fuzz_core

# The work folder of this run holds the seeds and, as TMPDIR, the targets'
# temporary folders; memory is faster than the disk. An interrupted target
# leaves its folder behind, so the whole work folder goes when the script ends.
# A signal that reaches the script alone (not its process group, as Ctrl-C and
# timeout do) takes effect once the fuzzer at work has ended.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wos2dbf-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export TMPDIR=$work

# Seeds made at fuzz time, never committed: the demo folder, the first records
# of each real export, and the tables a run of the program leaves behind.
seeds=$work/seeds
mkdir -p "$seeds/import" "$seeds/tavlo" "$seeds/core"
cp examples/data.txt "$seeds/import/demo.txt"
cp examples/tavlo.dbf "$seeds/tavlo/demo.dbf"
run_program() {  # run_program <export> <name>: tables of one run become seeds
  local dir
  dir=$(mktemp -d)
  cp "$1" "$dir/data.txt"
  cp examples/tavlo.dbf "$dir/tavlo.dbf"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 "$root/$build/wos2dbf" </dev/null >/dev/null 2>&1) || true
  local f
  for f in "$dir"/*.dbf; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -le 32768 ] || continue
    case "$(basename "$f")" in
      core.dbf) cp "$f" "$seeds/core/$2.dbf" ;;
      tavlo.dbf) ;;
      *) cp "$f" "$seeds/tavlo/$2-$(basename "$f")" ;;
    esac
  done
  rm -rf "$dir"
}
run_program examples/data.txt demo
found=0
for s in "$samples"/*.txt "$samples"/*.isi; do
  [ -f "$s" ] || continue
  found=$(( found + 1 ))
  name=$(basename "$s"); name=${name%.*}
  # Pieces of a few records each, every piece a whole export of its own.
  awk -v out="$seeds/import/$name" '
    substr($0, 1, 3) == "PT " || substr($0, 4, 3) == "PT " { if (n % 3 == 0) { if (f) close(f); f = sprintf("%s-%04d.txt", out, n / 3) } n++ }
    { if (f) { print > f } }
    END { if (f) close(f) }' "$s"
  # The first ten records, run through the program, give a small core.dbf.
  awk 'substr($0, 1, 3) == "PT " || substr($0, 4, 3) == "PT " { n++ } n <= 10 { print }' "$s" >"$seeds/$name.txt"
  run_program "$seeds/$name.txt" "$name"
  rm -f "$seeds/$name.txt"
done
# Pieces longer than the inputs the fuzzer makes would only be cut.
find "$seeds/import" -type f -size +64k -delete
# The real exports only add seeds: without them the run goes on, and says so.
if [ "$found" -eq 0 ]; then
  echo "fuzz.sh: no real exports (*.txt, *.isi) in $(realpath -m "$samples"); going on without them." >&2
  echo "fuzz.sh: set FUZZ_SAMPLES to the folder that holds them to seed from real exports." >&2
fi

mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  case "$t" in
    import) max_len=${FUZZ_MAX_LEN:-65536}; extra=(-dict="$root/fuzz/import.dict") ;;
    *) max_len=${FUZZ_MAX_LEN:-32768}; extra=() ;;
  esac
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  args=(-max_len="$max_len" -timeout="$timeout" -rss_limit_mb=4096 -malloc_limit_mb=512
        -artifact_prefix="$root/$findings/" -print_final_stats=1 "${extra[@]}")
  limit=
  if [ -n "$runs" ]; then
    args+=(-runs=$(( (runs + jobs - 1) / jobs )))
    limit="$runs executions"
  fi
  if [ -n "$seconds" ]; then
    args+=(-max_total_time="$seconds")
    limit="${limit:+$limit or }$seconds seconds"
  fi
  echo "== fuzz_$t: at most $limit in $jobs process(es), max_len $max_len"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  if [ "$jobs" -gt 1 ]; then
    # Each process writes its log to fuzz-<n>.log in the target's log folder.
    logs=$build/logs/$t
    rm -rf "$logs" && mkdir -p "$logs"
    (cd "$logs" && "$root/$build/fuzz/fuzz_$t" "${args[@]}" -jobs="$jobs" -workers="$jobs" \
       "$root/$corpus" "$root/fuzz/corpus/$t" "$seeds/$t")
    total=0
    for log in "$logs"/fuzz-*.log; do
      n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
      total=$(( total + ${n:-0} ))
    done
    echo "== fuzz_$t: $total executions in all"
  else
    "$root/$build/fuzz/fuzz_$t" "${args[@]}" "$root/$corpus" "$root/fuzz/corpus/$t" "$seeds/$t"
  fi
done
