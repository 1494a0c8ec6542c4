#!/usr/bin/env bash
# The long run of the routing stress test: a generator process plays into three receiver bundles
# in melvanta-host processes for SECONDS (600 by default) while the harness stalls receivers with
# SIGSTOP/SIGCONT, kills and restarts a receiver and the generator every 25 s, and the generator
# changes tempo, loops and transport and panics. It builds Release first and prints the figures
# (events, drops, how fast killed slots came free) at the end.
#
#   ./scripts/stress.sh [SECONDS]
source "$(dirname "$0")/common.sh"

seconds="${1:-600}"
release="$repo/build/release"
configure "$release" -DCMAKE_BUILD_TYPE=Release -DMELVANTA_BUILD_TESTS=ON -DMELVANTA_BUILD_BENCHMARKS=ON
cmake --build "$release" -j "$jobs" --target melvanta_host_tests

MELVANTA_STRESS_SECONDS="$seconds" "$release/tests/host/melvanta_host_tests" \
    --gtest_filter='HostRoutingStress.*'
