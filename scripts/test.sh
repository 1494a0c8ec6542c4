#!/usr/bin/env bash
# Builds and runs every test: the Release build with the unit, plug-in and host tests (the host
# tests load the real VST3 bundles), then the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
source "$(dirname "$0")/common.sh"

bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/fetch-onnxruntime.sh"

release="$repo/build/release"
configure "$release" -DCMAKE_BUILD_TYPE=Release -DMELVANTA_BUILD_TESTS=ON -DMELVANTA_BUILD_BENCHMARKS=ON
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
