#!/usr/bin/env bash
# Builds everything and runs every test: ./test.sh [build-dir [cmake arguments...]]
# The build is RelWithDebInfo unless the arguments after the folder say otherwise (they come
# last, so they win), e.g. ./test.sh build-release -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-deps
build=${1:-build-test}
shift $(($# > 0 ? 1 : 0))
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
