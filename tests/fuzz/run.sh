#!/usr/bin/env bash
# Builds every tests/fuzz/*_fuzz.cpp with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (a CMake tree with VESK_FUZZ in build-fuzz/,
# each target linking the folder libraries tests/fuzz/CMakeLists.txt names),
# and runs each for a bounded time.
#   tests/fuzz/run.sh [seconds-per-target] [name ...]
# Crashes are left in build-fuzz/<name>.artifacts/ as crash-* files; turn
# each into a regression test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
out=$root/build-fuzz
cxx=${CXX_FUZZ:-clang++-14}
names=()
for target in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$target" .cpp)
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  names+=("$name")
done
VESK_TARGETS="${names[*]}" "$root/scripts/build.sh" "$out" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVESK_FUZZ=ON -DVESK_BENCH=OFF
status=0
for name in "${names[@]}"; do
  echo "== $name"
  bin=$out/tests/fuzz/$name
  mkdir -p "$out/$name.corpus" "$out/$name.artifacts"
  if ! (cd "$out/$name.artifacts" && "$bin" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$out/$name.corpus" 2>&1 | tail -n 15); then
    echo "$name: failure, see $out/$name.artifacts"
    status=1
  fi
done
exit $status
