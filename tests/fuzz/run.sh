#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan and UBSan) and runs each one for the given
# number of seconds (default 30) over its kept corpus. Exits non-zero when any target finds
# something; the input that shows it is left in <build>/fuzz-findings/<target>/, and belongs in
# tests/fuzz/corpus/<target>/ once fixed.
#
#   tests/fuzz/run.sh [seconds]        build dir: $FUZZ_BUILD_DIR, default build-fuzz
# $CORVANE_CMAKE_ARGS adds cmake arguments (-DCORVANE_WERROR=ON).
set -euo pipefail

seconds=${1:-30}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
read -ra cmake_args <<<"${CORVANE_CMAKE_ARGS:-}"

targets=()
for source in "$repo"/tests/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("${name%_fuzzer}")
done

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_SANITIZE=address,undefined \
  -DCORVANE_BUILD_BENCHMARKS=OFF "${cmake_args[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  echo "== $target: ${seconds} s"
  # New inputs go to the work folder (the first one named); the kept corpus is only read.
  if ! "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      "$work" "$repo/tests/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1; then
    tail -n 40 "$build/fuzz-$target.log"
    failed+=("$target")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$target.log" || true
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/fuzz-findings/)"
  exit 1
fi
echo "fuzzing: no findings in ${#targets[@]} targets"
