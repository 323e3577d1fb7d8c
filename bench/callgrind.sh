#!/usr/bin/env bash
# Counts the client's instructions per queued SET with callgrind: bench/queued_sets makes N and
# then 2N NativeStringSet calls that only join the queue, and the difference over N is the
# cost of one call, with the start-up, the one-time costs and the flush left out. Prints a
# table of the figure and the functions it is spent in (self cost per call, the same way).
#
#   bench/callgrind.sh BUILD_DIR [--smoke]
#
# BUILD_DIR holds a Release build with bench/queued_sets (bench/run.sh makes one).
set -euo pipefail

build=${1:?usage: bench/callgrind.sh BUILD_DIR [--smoke]}
smoke=no
[[ "${2:-}" == --smoke ]] && smoke=yes
program="$build/bench/queued_sets"
target=300
n=4000  # 2N stays below the largest batch, 10000, so no call sends
[[ "$smoke" == yes ]] && n=100

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # count CALLS: collected instructions of CountedRound, and its profile
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=CountedRound \
    --callgrind-out-file="$work/out.$1" "$program" "$1" 2>"$work/log.$1" ||
    { cat "$work/log.$1" >&2; exit 1; }
  grep '^summary:' "$work/out.$1" | awk '{ print $2 }'
}

# Self cost per function as "name<TAB>count", the names shortened to the function's own (the
# parts of one function from several source files added up).
functions() {
  callgrind_annotate --threshold=100 "$work/out.$1" | awk '
    /^ *[0-9][0-9,]* \([ 0-9.]+%\)  / {
      line = $0
      sub(/^ */, "", line)
      cost = line; sub(/ .*/, "", cost); gsub(/,/, "", cost)
      name = line; sub(/^[^)]*\)  /, "", name); sub(/ \[[^]]*\]$/, "", name)
      if (name == "PROGRAM TOTALS") next
      if (name ~ /^(\?\?\?|\.|\/)[^:]*:/) sub(/^[^:]*:/, "", name)
      gsub(/\(anonymous namespace\)::/, "", name)
      sub(/\(.*/, "", name); gsub(/\[abi:[a-z0-9]+\]/, "", name); sub(/@@.*/, "", name)
      total[name] += cost
    }
    END { for (name in total) print name "\t" total[name] }' | sort -t $'\t' -k1,1
}

single=$(count "$n")
double=$(count $((2 * n)))
per_call=$(( (double - single + n / 2) / n ))

met="-"
if [[ "$smoke" == no ]]; then
  met=yes
  ((per_call <= target)) || met="**NO**"
fi

echo
echo "### Instructions per queued SET (callgrind)"
echo
echo "| measure | instructions | target | met |"
echo "|---|---|---|---|"
echo "| $n queued \`NativeStringSet\` calls | $single | - | - |"
echo "| $((2 * n)) queued \`NativeStringSet\` calls | $double | - | - |"
echo "| per queued \`SET\`, the difference / $n | $per_call | <= $target | $met |"
echo
echo "Where they go, self cost per call the same way (functions above 1 per call; inlined code"
echo "counts in its caller; \`QueueSets\` is the calling loop):"
echo
echo "| function | per call |"
echo "|---|---|"
join -t $'\t' -a 2 -e 0 -o '0,1.2,2.2' \
  <(functions "$n") <(functions $((2 * n))) |
  awk -F'\t' -v n="$n" '{ d = ($3 - $2) / n; if (d >= 1) printf "%.0f\t%s\n", d, $1 }' |
  sort -t $'\t' -k1,1nr | awk -F'\t' '{ printf "| `%s` | %s |\n", $2, $1 }'
