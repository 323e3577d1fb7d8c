#!/usr/bin/env bash
# Follows the README in this checkout as a new user would: ./run.sh three times at once (with and
# without a password, and --help), then `cmake --install build`, then the README's C example
# through pkg-config against the installed library and a test server on port 6379, checking that
# it prints what the README says. Uses ./build as run.sh does and leaves it there.
#   tests/support/check_newcomer_path.sh
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check_newcomer_path: $*" >&2
  exit 1
}

# The shell's lines after the banner and the connection lines, into $work/<name>.out.
shell_run() {
  local name=$1
  shift
  "$repo/run.sh" "$@" 2>"$work/$name.err" | tail -n +7 >"$work/$name.out"
}
expect() {
  local name=$1 want=$2
  [[ $(cat "$work/$name.out") == "$want" ]] || fail "$name: got"$'\n'"$(cat "$work/$name.out")"
}

# Three runs at once, as from terminals in a fresh checkout: the second and third start once the
# first has found its compilers, mid-configure, where configures at once break each other; they
# must wait for the first one's build and then succeed too.
# A password on the command line reaches the server run.sh starts: AUTH is accepted and the
# commands after it run.
printf 'SET k v\nGET k\n\n' | shell_run password --password 'walnut 486' &
password_pid=$!
for _ in $(seq 1200); do
  compgen -G "$repo/build/CMakeFiles/*/CMakeCXXCompiler.cmake" >/dev/null && break
  sleep 0.02
done
# Without one the server asks for none: an empty answer at the prompt, then commands.
printf '\nPING\n\n' | shell_run plain &
plain_pid=$!
# With --help it builds, shows the usage and starts no server.
"$repo/run.sh" --help </dev/null >"$work/help.out" 2>"$work/help.err" &
help_pid=$!
wait "$password_pid" || fail "./run.sh --password failed: $(cat "$work/password.err")"
wait "$plain_pid" || fail "./run.sh failed: $(cat "$work/plain.err")"
wait "$help_pid" || fail "./run.sh --help failed: $(cat "$work/help.err")"
grep -q 'Usage:' "$work/help.out" || fail "./run.sh --help: got"$'\n'"$(cat "$work/help.out")"
expect password $'> +OK\n> +v\n> +OK\nDisconnected from server.'
expect plain $'Enter password (leave empty if no password required): > +PONG\n> +OK\nDisconnected from server.'

# The folder run.sh built installs.
prefix=$work/prefix
cmake --install "$repo/build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install build after run.sh: $(cat "$work/install.log")"
[[ -x $prefix/bin/CorvaneClient ]] || fail "no bin/CorvaneClient installed"
libdir=$(dirname "$(find "$prefix" -name 'libcorvane.so.1' | head -n 1)")
[[ -f $libdir/pkgconfig/corvane.pc ]] || fail "no corvane.pc installed"

# The README's C example, built and run as the README says.
readme=$repo/README.md
awk '/^```c$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" >"$work/example.c"
awk '/^It prints:$/ { found = 1; next } found && /^```$/ { if (on) exit; on = 1; next } on' \
  "$readme" >"$work/expected.txt"
[[ -s $work/example.c && -s $work/expected.txt ]] || fail "no C example or no output in README.md"
read -ra flags <<<"$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs corvane)"
cc "$work/example.c" "${flags[@]}" -o "$work/example" || fail "the README's C example does not build"
"$repo/build/tests/support/corvane_test_server" --port 6379 >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  line=$(head -n 1 "$work/server.out" 2>/dev/null || true)
  [[ $line == listening* ]] && break
  kill -0 "$server_pid" 2>/dev/null || fail "no test server on port 6379: $(cat "$work/server.out")"
  sleep 0.1
done
[[ $line == listening* ]] || fail "the test server did not start on port 6379"
for run in 1 2; do
  LD_LIBRARY_PATH=$libdir "$work/example" >"$work/got.txt" || fail "the C example failed (run $run)"
  diff -u "$work/expected.txt" "$work/got.txt" >&2 || fail "the C example printed otherwise (run $run)"
done
echo "check_newcomer_path: ok"
