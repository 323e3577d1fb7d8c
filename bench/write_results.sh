#!/usr/bin/env bash
# Writes bench/RESULTS.md to stdout from the outputs a full bench/run.sh kept in BUILD_DIR:
# the tables of each part, the targets missed, and the notes of the current bench/RESULTS.md
# (everything after its notes line), which are carried over unchanged.
#
#   bench/write_results.sh BUILD_DIR      (bench/run.sh calls it)
set -euo pipefail

build=${1:?usage: bench/write_results.sh BUILD_DIR}
# The first line of the run: "# <start>, <system>, <n> CPUs, load average <load>".
first=$(head -n 1 "$build/bench-results.txt")
started=$(sed 's/^# \([^,]*\),.*/\1/' <<<"$first")
load=$(sed 's/.*load average //' <<<"$first")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
notes_line='<!-- Notes: everything below this line is kept when bench/run.sh rewrites the file. -->'

# The tables a part printed after its summary line.
tables() { sed -n '/^==== summary ====$/,$p' "$build/bench-$1.txt" | tail -n +2; }

commit=$(git -C "$repo" rev-parse --short HEAD)
# This file itself is rewritten by every run and does not count as a change.
if [[ -n "$(git -C "$repo" status --porcelain --untracked-files=no -- . ':!bench/RESULTS.md')" ]]; then
  commit="$commit with uncommitted changes"
fi
cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
compiler_path=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$("$compiler_path" --version | head -n 1)

cat <<EOF
# Benchmark results

Written by \`bench/run.sh\` from one full run; run it again to regenerate this file (Release
build in \`build-bench-release\`, full sizes, a few minutes). Every timed figure is paired in
the same binary and the same run with its baseline over the same bytes, the two alternated
round by round; times are medians, the ratio is client ÷ baseline.

- Tree: \`$commit\`. Run: $started.
- Machine: $cpu, $(nproc) CPUs, $(uname -srm); loopback TCP; load average $load at
  the start.
- Compiler: $compiler, \`-O3\`.

## How it is measured

- **Fast peer** (\`bench/fast_peer.h\`), in the benchmark's process on a thread of its own: an
  epoll loop over nonblocking sockets that counts the line feeds of each read with \`memchr\`
  and answers every line with one fixed reply, \`+OK\` or a bulk string of a set size, sent
  from a prebuilt block. It never stops reading while its replies back up (it keeps a count,
  not the bytes), and it polls without sleeping while requests keep coming, so that a thread's
  wake-up does not add to each round trip. Against it the figures show the client's own cost.
- **Test server** (\`tests/support\`), the realistic case: about a microsecond per \`SET\`, which
  hides most of the client's cost.
- **Baselines**, plain blocking sockets with no options in the same binary
  (\`bench/raw_loop.h\`, \`bench/wire_bench.cpp\`): (a) sending the prebuilt batch bytes and
  reading until as many line feeds as replies have arrived, keeping nothing; (b) the same, but
  building each line from the same key and value C strings (\`strlen\`, \`memcpy\`) into one
  reused buffer, the least the C entry points must do; (c) for a large bulk reply, reading its
  \`\$n\` header, then receiving straight into one block of n + 2 bytes allocated for it, the
  least any client must do to hand the value back. The test server answers \`GET\` with a simple
  string whose length is not announced, so there the baseline appends each read to one string.
- **Peak memory**: \`bench/peak_memory\`, in a fresh process, fetches the value once from a
  fast peer; a figure is its \`VmHWM\` after the call, with the reply still held, minus its
  \`VmRSS\` before, over the reply's size (header, value and CR LF), the highest of five
  processes per case.
- **Instructions**: \`bench/callgrind.sh\` counts, with \`valgrind --tool=callgrind\`, N and then
  2N \`NativeStringSet\` calls that only join the queue (pipelining on, batch size above 2N),
  after a first round that gave the queue its room; the difference of the two counts over N
  is one queued \`SET\`, start-up and flush excluded.

## Figures
$(tables wire)
$(cat "$build/bench-callgrind.txt")

### Micro-benchmarks, CPU work alone
$(tables micro | sed '/^### /{N;d}')

## Targets missed

EOF

missed=$(cat "$build/bench-wire.txt" "$build/bench-callgrind.txt" "$build/bench-micro.txt" |
  awk -F' \\| ' '/\| \*\*NO\*\* \|$/ {
    figure = (NF >= 6 && $4 != "-") ? $4 : $2  # the ratio, or the figure of a row without one
    printf "- %s: %s, target %s.\n", substr($1, 3), figure, $(NF - 1)
  }')
echo "${missed:-None.}"
echo
echo "$notes_line"
if [[ -f "$repo/bench/RESULTS.md" ]] && grep -qxF "$notes_line" "$repo/bench/RESULTS.md"; then
  sed -n "/^$(printf '%s' "$notes_line" | sed 's/[]\/$*.^[]/\\&/g')\$/,\$p" "$repo/bench/RESULTS.md" |
    tail -n +2
else
  echo
  echo "## Notes"
  echo
  echo "(Why each missed target is missed, and by how much: written by hand after a run.)"
fi
