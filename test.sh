#!/usr/bin/env bash
# Builds everything and runs every test: ./test.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-deps
build=${1:-build-test}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
