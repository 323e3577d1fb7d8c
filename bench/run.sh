#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all, then prints one table per binary: each
# figure of the client, its baseline from the same run, the ratio and its target.
#
#   bench/run.sh            full sizes (the figures of bench/RESULTS.md); a few minutes
#   bench/run.sh --smoke    each benchmark once at a small size, times not judged (CI)
#
# Build folder: $BENCH_BUILD_DIR, default build-bench-release; $CORVANE_CMAKE_ARGS adds cmake
# arguments (-DCORVANE_WERROR=ON). Output is also kept in <build>/bench-results.txt. Extra
# arguments go to Google Benchmark (--benchmark_filter=...).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench-release}
read -ra cmake_args <<<"${CORVANE_CMAKE_ARGS:-}"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCHMARKS=ON "${cmake_args[@]}" >/dev/null
cmake --build "$build" --target micro_bench wire_bench

{
  echo "# $(date -u +%Y-%m-%dT%H:%M:%SZ) $(uname -srm), $(nproc) CPUs"
  "$build/bench/micro_bench" "$@"
  "$build/bench/wire_bench" "$@"
} 2>&1 | tee "$build/bench-results.txt"
