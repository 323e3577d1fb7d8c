#!/usr/bin/env bash
# Builds the product (the shell, libcorvane and the test server), then runs the shell.
#   ./run.sh [shell options...]
# Without --host/-h/--port/-p the shell talks to a test server started for this run on a free
# loopback port (stopped afterwards), which asks for the password given with --password/--pass,
# if any; with one of them it talks to the server you name, and with --help/-? it only shows the
# usage.
# The build goes to ./build (Release), ready for `cmake --install build`; its log is shown only
# when it fails. Runs started at once take turns at the build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
log="$build/run-build.log"
mkdir -p "$build"
# One run at a time installs and builds in this folder: two at once would break each other's
# configure or link and write the same log. A second run waits here, then finds the build done.
# The lock goes when the build is done, so a shell that is still running holds up nobody.
exec {build_lock}>"$build/run.lock"
if ! flock --nonblock "$build_lock"; then
  echo "Waiting for the other ./run.sh building in $build ..." >&2
  flock "$build_lock"
fi
bash "$root/.ci/install-deps" >&2

configure=(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
# The generator can only be chosen on the first configure of a build folder.
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  configure+=(-G Ninja)
fi

echo "Building the shell, the library and the test server in $build ..." >&2
targets=(CorvaneClient corvane corvane_test_server)
if ! { "${configure[@]}" && cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "Build failed; the log above is also in $log" >&2
  exit 1
fi
exec {build_lock}>&-

client="$build/shell/CorvaneClient"
# The shell's own scan: --host and --password take the next argument whatever it is, one as the
# last argument does nothing, the last value wins, and nothing after --help is looked at. (A
# --port value is digits, never an option name, so passing it over changes nothing.)
own_server=yes
password=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --host | -h)
      if ((i + 1 < ${#args[@]})); then
        own_server=no
        ((i += 1))
      fi
      ;;
    --password | --pass)
      if ((i + 1 < ${#args[@]})); then
        ((i += 1))
        password="${args[i]}"
      fi
      ;;
    --port | -p) if ((i + 1 < ${#args[@]})); then own_server=no; fi ;;
    --help | -\?)
      own_server=no
      break
      ;;
  esac
done

if [[ "$own_server" == no ]]; then
  exec "$client" "$@"
fi

server="$(find "$build" -type f -name corvane_test_server -perm -u+x -print -quit)"
if [[ -z "$server" ]]; then
  echo "The test server was built but cannot be found under $build" >&2
  exit 1
fi

server_options=(--port 0)
if [[ -n "$password" ]]; then server_options+=(--password "$password"); fi
server_out="$(mktemp)"
"$server" "${server_options[@]}" >"$server_out" </dev/null &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$server_out"
}
trap stop_server EXIT

port=""
for _ in $(seq 1 200); do
  line="$(head -n 1 "$server_out")"
  if [[ "$line" == "listening on "* ]]; then
    port="${line##*:}"
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.05
done
if [[ -z "$port" ]]; then
  echo "The test server did not start" >&2
  exit 1
fi

status=0
"$client" --port "$port" "$@" || status=$?
exit "$status"
