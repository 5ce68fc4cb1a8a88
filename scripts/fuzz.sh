#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each in turn for SECONDS (default 60) on its corpus: the
# examples, the seeds in fuzz/seeds, the regression inputs in tests/data/fuzz and what earlier runs
# found. Prints per target the executions, the coverage and the findings; exits 1 on any finding.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   KAVRA_FUZZ_BUILD   build folder (default build-fuzz)
#   KAVRA_FUZZ_JOBS    targets run at once (default 1)
#   KAVRA_FUZZ_NICE    niceness of the runs (default 19)
#   KAVRA_FUZZ_TIMEOUT seconds of wall time after which one input counts as a hang (default 1;
#                      raise it only on a machine so busy that the runs get a small share of a core)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=(document prefs length_import age_import zoning_import path_import batch sample_json extension_area
         mcmc_chunk)
[ $# -gt 0 ] && targets=("$@")
build=${KAVRA_FUZZ_BUILD:-build-fuzz}
parallel=${KAVRA_FUZZ_JOBS:-1}
niceness=${KAVRA_FUZZ_NICE:-19}
timeout=${KAVRA_FUZZ_TIMEOUT:-1}
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

scripts/deps.sh fuzz

echo "== fuzz build (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
# Only the core, the console's readers and the targets; light optimisation builds fast and still
# runs fast enough.
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Fuzz \
    -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" -DKAVRA_FUZZ=ON -DKAVRA_WITH_QT=OFF \
    -DKAVRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

# What goes into each target's corpus besides its regression folder and seeds.
examples_for() {
    case $1 in
        document) echo examples/*.kvr tests/data/*.kvr ;;
        length_import) echo examples/apatite-lengths.txt ;;
        age_import) echo examples/apatite-ages.txt ;;
        batch) echo examples/batch-*.txt ;;
        sample_json) echo examples/*.json ;;
    esac
}
dict_for() {
    case $1 in
        length_import | age_import) echo fuzz/dict/import.dict ;;
        zoning_import) echo fuzz/dict/zoning.dict ;;
        path_import) echo fuzz/dict/path.dict ;;
        batch) echo fuzz/dict/batch.dict ;;
        sample_json) echo fuzz/dict/sample_json.dict ;;
        extension_area) echo fuzz/dict/extension_area.dict ;;
    esac
}

run_target() {
    local t=$1 out="$build/findings/$t"
    local corpus="$build/corpus/$t"
    rm -rf "$out"
    mkdir -p "$out" "$corpus"
    for f in $(examples_for "$t"); do cp -f "$f" "$corpus/"; done
    local dirs=("$corpus")
    for d in "fuzz/seeds/$t" "tests/data/fuzz/$t"; do
        if [ -d "$d" ] && [ -n "$(ls -A "$d")" ]; then dirs+=("$d"); fi
    done
    local args=(-timeout="$timeout" -rss_limit_mb=512 -malloc_limit_mb=512 -print_final_stats=1
                -artifact_prefix="$out/")
    local dict
    dict=$(dict_for "$t")
    [ -n "$dict" ] && args+=(-dict="$dict")
    # A run stops at its first finding. A time-out on a busy machine may only be a short share of
    # a core: the input is tried once more at normal priority; if it is fast then, it is set aside
    # and the run goes on for the rest of its time on the corpus it has grown so far.
    local rc=0 execs=0 slow=0 start now left n f
    start=$(date +%s)
    : >"$out/log"
    while :; do
        now=$(date +%s)
        left=$((seconds - (now - start)))
        [ "$left" -gt 0 ] || break
        rc=0
        ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:abort_on_error=0 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            nice -n "$niceness" "$build/fuzz/fuzz_$t" "${args[@]}" -max_total_time="$left" "${dirs[@]}" \
            >>"$out/log" 2>&1 || rc=$?
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
        execs=$((execs + ${n:-0}))
        # Only the last run's statistics count once: blank them so the next run adds its own.
        sed -i 's/^stat::number_of_executed_units:/stat::counted_executed_units:/' "$out/log"
        local resumed=0
        for f in "$out"/timeout-*; do
            [ -e "$f" ] || continue
            if "$build/fuzz/fuzz_$t" -timeout="$timeout" -runs=1 "$f" >"$f.recheck" 2>&1; then
                mv "$f" "$out/slow-on-busy-machine-${f##*/timeout-}"
                slow=$((slow + 1))
                resumed=1
            fi
            rm -f "$f.recheck"
        done
        [ "$resumed" = 1 ] || break
        rc=0
    done
    local cov found
    cov=$( (grep -o 'cov: [0-9]*' "$out/log" || true) | tail -1 | cut -d' ' -f2)
    found=$(find "$out" -maxdepth 1 -type f ! -name log ! -name 'slow-on-busy-machine-*' | wc -l)
    printf '%-14s executions %-10s coverage %-6s findings %s (exit %s)%s\n' "$t" "$execs" "${cov:-?}" \
        "$found" "$rc" "$([ "$slow" -gt 0 ] && echo ", $slow time-out(s) on the busy machine that did not recur")" \
        >"$out/summary"
    if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
        echo "  -> $root/$out: $(grep -m1 -E 'ERROR|SUMMARY|timeout|out-of-memory|leak' "$out/log" || true)" \
            >>"$out/summary"
    fi
}

echo "== fuzzing ${#targets[@]} readers, ${seconds} s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for t in "${targets[@]}"; do
    cat "$build/findings/$t/summary"
    grep -q 'findings 0 (exit 0)' "$build/findings/$t/summary" || failed=1
done
if [ "$failed" -ne 0 ]; then
    echo "== fuzzing found faults: the inputs are in $build/findings/<target>/" >&2
    exit 1
fi
echo "== fuzzing found nothing"
