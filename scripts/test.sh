#!/usr/bin/env bash
# Checks the sources' format, then builds and runs every test: the Release build (warnings as
# errors) with the unit, plug-in and host tests (the host tests load the real VST3 bundles), then
# the unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# subsystems' tests under ThreadSanitizer, and a short run of every fuzz target.
source "$(dirname "$0")/common.sh"

bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/check-format.sh"
bash "$repo/scripts/fetch-onnxruntime.sh"

release="$repo/build/release"
configure "$release" -DCMAKE_BUILD_TYPE=Release -DMELVANTA_BUILD_TESTS=ON -DMELVANTA_BUILD_BENCHMARKS=ON \
    -DMELVANTA_WARNINGS_AS_ERRORS=ON
cmake --build "$release" -j "$jobs"
ctest --test-dir "$release" --output-on-failure -j "$jobs" --timeout 600

# The few GUI tests that need a real window skip without a display; they run again under Xvfb.
xvfb-run -a ctest --test-dir "$release" --output-on-failure --timeout 600 -R 'createAlertWindow|drawAlertBox|PromptViewer'

sanitized="$repo/build/asan"
configure "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DMELVANTA_SANITIZE=ON \
    -DMELVANTA_BUILD_PLUGINS=OFF -DMELVANTA_BUILD_TESTS=ON -DMELVANTA_BUILD_BENCHMARKS=OFF
cmake --build "$sanitized" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$sanitized" --output-on-failure -j "$jobs" --timeout 600

# ThreadSanitizer, on the subsystems whose threads share data.
threaded="$repo/build/tsan"
configure "$threaded" -DCMAKE_BUILD_TYPE=Debug -DMELVANTA_SANITIZE_THREAD=ON \
    -DMELVANTA_BUILD_PLUGINS=OFF -DMELVANTA_BUILD_TESTS=ON -DMELVANTA_BUILD_BENCHMARKS=OFF
cmake --build "$threaded" -j "$jobs"
suppressions="$repo/tests/support/tsan.supp"
for folder in registry receiver; do
    TSAN_OPTIONS="suppressions=$suppressions" \
        ctest --test-dir "$threaded/tests/$folder" --output-on-failure -j "$jobs" --timeout 600
done
# These load ONNX Runtime, whose locks are taken where the sanitizer cannot see: every release of
# one would read as a misuse, so mutex-misuse reports are off here (races are still reported).
# The feature-model check runs a converter tool, not threads of ours.
for folder in generator transcription; do
    TSAN_OPTIONS="suppressions=$suppressions report_mutex_bugs=0" \
        ctest --test-dir "$threaded/tests/$folder" --output-on-failure -j "$jobs" --timeout 600 -E "FeatureModel"
done

# Every fuzz target, briefly, on its seeds (scripts/fuzz.sh --long for a long run).
bash "$repo/scripts/fuzz.sh"

