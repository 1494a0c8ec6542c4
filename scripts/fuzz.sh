#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan (build/fuzz) and runs each one on
# its seed corpus and dictionary (fuzz/corpus/<target>, fuzz/dict/).
#
#   scripts/fuzz.sh            a short run of every target (what CI runs): a fixed number of inputs
#   scripts/fuzz.sh --long     at least a million inputs per target, with each target's figures
#   scripts/fuzz.sh --runs N   N inputs per target
#   ... TARGET...              only these targets (midi_file, drum_mapping, ...), e.g. --long drum_mapping
#
# New inputs go to a scratch copy of each corpus; the repository's seeds stay as they are. A
# crash, leak or sanitizer report fails the run and leaves its input in build/fuzz/findings/.
source "$(dirname "$0")/common.sh"

runs=3000
case "${1:-}" in
    --long) runs=1000000; shift ;;
    --runs) runs="$2"; shift 2 ;;
    ""|[a-z]*) ;;
    *) echo "usage: $0 [--long | --runs N] [TARGET...]" >&2; exit 2 ;;
esac
only=("$@")

build="$repo/build/fuzz"
CC=clang-14 CXX=clang++-14 configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVANTA_FUZZ=ON \
    -DMELVANTA_BUILD_PLUGINS=OFF -DMELVANTA_BUILD_TESTS=OFF -DMELVANTA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs" --target all

findings="$build/findings"
mkdir -p "$findings"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
    name="$(basename "$fuzzer")"
    target="${name#fuzz_}"
    if [ "${#only[@]}" -gt 0 ] && [[ " ${only[*]} " != *" $target "* ]]; then
        continue
    fi
    corpus="$build/corpus/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp -r "$repo/fuzz/corpus/$target/." "$corpus/"

    dict=()
    [ -f "$repo/fuzz/dict/$target.dict" ] && dict=(-dict="$repo/fuzz/dict/$target.dict")

    log="$build/$target.log"
    # One process, inputs of at most 64 KiB; a slow input (5 s) counts as a hang.
    if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$fuzzer" "$corpus" "${dict[@]}" -runs="$runs" -max_len=65536 -timeout=5 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 > "$log" 2>&1; then
        done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
        echo "fuzz $target: ok, $runs runs: ${done_line:-no summary}"
    else
        echo "fuzz $target: FAILED (see $log)"
        tail -n 40 "$log"
        status=1
    fi
done
exit "$status"
