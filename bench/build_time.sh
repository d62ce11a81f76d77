#!/usr/bin/env bash
# Times clean builds of the optimised tree: bench/build_time.sh [RUNS] [DIR]
# Configures DIR once (default: a temporary directory), then RUNS times (default 3)
# cleans it and times `cmake --build DIR -j4`, noting the load average before each
# run. Prints each run and the median wall time. The build is capped at four jobs
# like every build on a shared machine; the load says how busy the machine was.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
dir=${2:-$(mktemp -d /tmp/vesk-buildtime.XXXXXX)}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j4 >/dev/null # fetches nothing, but settles generated files
times=()
for ((i = 1; i <= runs; i++)); do
  cmake --build "$dir" --target clean >/dev/null
  load=$(uptime | sed 's/.*load average: //')
  start=$(date +%s.%N)
  cmake --build "$dir" -j4 >/dev/null
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc)
  times+=("$t")
  printf 'run %d: %6.1f s  (load before: %s)\n' "$i" "$t" "$load"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
printf 'median of %d clean builds (-j4): %.1f s\n' "$runs" "$median"
