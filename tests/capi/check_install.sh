#!/usr/bin/env bash
# Installs a build to a temporary prefix and builds and runs the consumer against it twice:
# through find_package(Corvane) and through pkg-config.
#   tests/capi/check_install.sh BUILD_DIR
# BUILD_DIR is a configured and built tree without sanitizers. When it holds the test server,
# the consumers make a round trip against it; otherwise they only load the library.
set -euo pipefail

if [[ $# -ne 1 || ! -d $1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check_install: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

# What the installation must hold.
[[ -f $prefix/include/corvane.h ]] || fail "no include/corvane.h"
library=$(find "$prefix" -name 'libcorvane.so.1' | head -n 1)
[[ -n $library ]] || fail "no libcorvane.so.1"
libdir=$(dirname "$library")
[[ -e $libdir/libcorvane.so ]] || fail "no libcorvane.so link"
[[ -f $libdir/pkgconfig/corvane.pc ]] || fail "no corvane.pc"
[[ -f $libdir/cmake/Corvane/CorvaneConfig.cmake ]] || fail "no CMake package"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libcorvane.so.1 ]] || fail "SONAME is '$soname'"
if [[ -x $build/shell/CorvaneClient && ! -x $prefix/bin/CorvaneClient ]]; then
  fail "no bin/CorvaneClient"
fi

# A server for the round trip, when the build has one.
port_argument=()
test_server=$build/tests/support/corvane_test_server
if [[ -x $test_server ]]; then
  "$test_server" --port 0 > "$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    line=$(head -n 1 "$work/server.out" 2> /dev/null || true)
    [[ $line == listening* ]] && break
    sleep 0.1
  done
  [[ $line == listening* ]] || fail "the test server did not start"
  port_argument=("${line##*:}")
fi

echo "== find_package(Corvane)"
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" > "$work/cmake.log" || {
  cat "$work/cmake.log" >&2
  fail "configuring the CMake consumer failed"
}
cmake --build "$work/cmake-build" > "$work/cmake-build.log" || {
  cat "$work/cmake-build.log" >&2
  fail "building the CMake consumer failed"
}
"$work/cmake-build/corvane_consumer" "${port_argument[@]}"

echo "== pkg-config corvane"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$here/consumer" OUT="$work/pkg-consumer"
"$work/pkg-consumer" "${port_argument[@]}"

echo "check_install: ok"
