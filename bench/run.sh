#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all, then prints one table per group: each
# figure of the client, its baseline from the same run, the ratio and its target; then the
# instruction count per queued SET (bench/callgrind.sh).
#
#   bench/run.sh            full sizes; writes bench/RESULTS.md from this run (a few minutes)
#   bench/run.sh --smoke    each benchmark once at a small size, times not judged (CI)
#
# Build folder: $BENCH_BUILD_DIR, default build-bench-release; $CORVANE_CMAKE_ARGS adds cmake
# arguments (-DCORVANE_WERROR=ON). Output is also kept in <build>/bench-results.txt. Further
# arguments go to Google Benchmark (--benchmark_filter=...); a run given any is not written to
# bench/RESULTS.md.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-bench-release}
read -ra cmake_args <<<"${CORVANE_CMAKE_ARGS:-}"
smoke=()
args=()
for arg in "$@"; do
  if [[ "$arg" == --smoke ]]; then smoke=(--smoke); else args+=("$arg"); fi
done

generator=()
# The generator can only be chosen on the first configure of a build folder.
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCHMARKS=ON "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target micro_bench wire_bench queued_sets

started=$(date -u '+%Y-%m-%d %H:%M UTC')
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "# $started, $(uname -srm), $(nproc) CPUs, load average $load" | tee "$build/bench-results.txt"
# Each part's output is also kept on its own, for bench/write_results.sh.
"$build/bench/micro_bench" "${smoke[@]}" "${args[@]}" 2>&1 | tee "$build/bench-micro.txt"
"$build/bench/wire_bench" "${smoke[@]}" "${args[@]}" 2>&1 | tee "$build/bench-wire.txt"
"$repo/bench/callgrind.sh" "$build" "${smoke[@]}" 2>&1 | tee "$build/bench-callgrind.txt"
cat "$build"/bench-{micro,wire,callgrind}.txt >>"$build/bench-results.txt"

if [[ ${#smoke[@]} -eq 0 && ${#args[@]} -eq 0 ]]; then
  "$repo/bench/write_results.sh" "$build" >"$build/RESULTS.md"
  cp "$build/RESULTS.md" "$repo/bench/RESULTS.md"
  echo
  echo "Written: bench/RESULTS.md"
fi
