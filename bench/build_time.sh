#!/usr/bin/env bash
# Times clean builds of the optimised tree: bench/build_time.sh [RUNS] [SOURCE...]
# Configures a build directory for each source tree (default: this checkout),
# builds it once, then RUNS times (default 3) cleans it and times
# `cmake --build DIR -j4`, noting the load average before each run. With more
# than one source tree the runs take turns, so that each tree meets the same
# load on a busy machine. Prints each run and each tree's median wall time.
set -euo pipefail
runs=${1:-3}
shift || true
sources=("$@")
[ ${#sources[@]} -eq 0 ] && sources=("$(cd "$(dirname "$0")/.." && pwd)")
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

dirs=()
for src in "${sources[@]}"; do
  dir=$(mktemp -d /tmp/vesk-buildtime.XXXXXX)
  cmake -S "$src" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j4 >/dev/null  # the first build also makes the generated files
  dirs+=("$dir")
done

declare -A times
for ((i = 1; i <= runs; i++)); do
  for k in "${!dirs[@]}"; do
    dir=${dirs[$k]}
    cmake --build "$dir" --target clean >/dev/null
    load=$(uptime | sed 's/.*load average: //')
    start=$(date +%s.%N)
    cmake --build "$dir" -j4 >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    times[$k]="${times[$k]:-} $t"
    printf 'run %d, %s: %6.1f s  (load before: %s)\n' "$i" "${sources[$k]}" "$t" "$load"
  done
done
for k in "${!dirs[@]}"; do
  # shellcheck disable=SC2086
  median=$(printf '%s\n' ${times[$k]} | sort -n |
    awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
  printf 'median of %d clean builds (-j4), %s: %.1f s\n' "$runs" "${sources[$k]}" "$median"
  rm -rf "${dirs[$k]}"
done
