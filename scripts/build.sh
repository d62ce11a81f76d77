#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# VESK_JOBS caps the parallel jobs (default: one per core); VESK_TARGETS, a
# list separated by spaces, builds only those targets (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
else
  cmake -S "$root" -B "$dir" "$@" >/dev/null
fi
targets=()
for t in ${VESK_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"${VESK_JOBS:-$(nproc)}" "${targets[@]}"
