#!/usr/bin/env bash
# Builds the benchmarks in Release (when needed), runs every one of them with repetitions and prints
# the medians: the tables the README's performance section quotes, then one line per case.
#
#   scripts/bench.sh [--repetitions N] [--build-dir DIR] [NAME...]
#
# NAME picks programs by their short name (block, generator, receiver, scaling, ...); none runs
# them all. The JSON and console output of each program stay in DIR/bench-results/<time>/. Each
# program runs in a product folder of its own, removed after. Run it on a quiet machine: the
# figures of a loaded one are upper bounds.
source "$(dirname "$0")/common.sh"

build="$repo/build/release"
repetitions=3
names=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --repetitions) repetitions="$2"; shift 2 ;;
        --build-dir) build="$(realpath -m "$2")"; shift 2 ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) names+=("$1"); shift ;;
    esac
done

if ! [[ "$repetitions" =~ ^[1-9][0-9]*$ ]]; then
    echo "--repetitions wants a whole number above 0, not '$repetitions'" >&2
    exit 2
fi

all=($(sed -n 's/^melvanta_add_benchmark(\([a-z0-9]*\) .*/\1/p' "$repo/bench/CMakeLists.txt"))
if [[ ${#names[@]} -eq 0 ]]; then
    names=("${all[@]}")
fi
for name in "${names[@]}"; do
    if [[ " ${all[*]} " != *" $name "* ]]; then
        echo "no benchmark named '$name'; there are: ${all[*]}" >&2
        exit 2
    fi
done

if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" \
    || ! grep -qs '^MELVANTA_BUILD_BENCHMARKS:BOOL=ON$' "$build/CMakeCache.txt"; then
    configure "$build" -DCMAKE_BUILD_TYPE=Release -DMELVANTA_BUILD_BENCHMARKS=ON
fi
cmake --build "$build" -j "$jobs" --target "${names[@]/#/melvanta_bench_}"

results="$build/bench-results/$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$results"
failed=()
for name in "${names[@]}"; do
    echo "running melvanta_bench_$name ($repetitions repetitions)" >&2
    if ! "$build/bench/melvanta_bench_$name" --benchmark_repetitions="$repetitions" \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json >"$results/$name.txt" 2>&1; then
        echo "melvanta_bench_$name failed; see $results/$name.txt" >&2
        failed+=("$name")
    fi
done

echo
python3 "$repo/bench/bench-table.py" "$results"
echo "Results: $results"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
