#!/usr/bin/env bash
# Runs every fuzz target long (10 million inputs each unless told otherwise)
# over a fresh copy of its seeds, and prints per target the inputs run, the
# executions per second, the time taken and whether it crashed. Builds the
# sanitize preset first when needed. Figures only: nothing here is a test.
#
#   bash bench/fuzz_throughput.sh [runs] [target...]
#
# Targets are named as their folders in fuzz/corpus/ (e.g. hand_off_frame).
# The inputs each run finds, and a crash's input, stay in
# build-sanitize/fuzz/throughput/<target>/.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

runs=${1:-10000000}
shift || true
if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    targets=()
    for folder in fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

if [[ ! -f build-sanitize/CMakeCache.txt ]]; then
    cmake --preset sanitize >/dev/null || exit 1
fi
# Only the targets to run: the rest of the lane is the test command's.
build_targets=()
for name in "${targets[@]}"; do build_targets+=("fuzz_$name"); done
cmake --build --preset sanitize --target "${build_targets[@]}" || exit 1

# The same reports as in the test command. A smaller quarantine of freed
# memory (16 MiB instead of 256) still catches a use after free within an
# input, and saves the kernel handing out fresh pages: the slow targets run
# about 1.3 times faster with it.
symbolizer=$(command -v llvm-symbolizer || echo /usr/lib/llvm-14/bin/llvm-symbolizer)
export ASAN_OPTIONS="print_stacktrace=1:external_symbolizer_path=$symbolizer:detect_leaks=1:quarantine_size_mb=16"
export UBSAN_OPTIONS="print_stacktrace=1:external_symbolizer_path=$symbolizer:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitizers/lsan.supp:print_suppressions=0"

printf '%-20s %12s %10s %9s  %s\n' target inputs exec/s seconds result
failed=0
for name in "${targets[@]}"; do
    work="build-sanitize/fuzz/throughput/$name"
    log="build-sanitize/fuzz/throughput/$name.log"
    mkdir -p "$(dirname "$log")"
    start=$(date +%s.%N)
    bash fuzz/run_target.sh "build-sanitize/fuzz/fuzz_$name" "fuzz/corpus/$name" "$work" -runs="$runs" >"$log" 2>&1
    status=$?
    end=$(date +%s.%N)
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if ((status == 0)); then
        result="no crash"
    else
        failed=1
        crash=$(ls "$work/artifacts" 2>/dev/null | head -n 1)
        result="CRASHED (exit $status; input: $work/artifacts/${crash:-?}; log: $log)"
    fi
    printf '%-20s %12s %10s %9.0f  %s\n' "$name" "${inputs:-?}" "${rate:-?}" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$result"
done
exit "$failed"
