#!/usr/bin/env bash
# Builds every tests/fuzz/*_fuzz.cpp with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each for a bounded time.
#   tests/fuzz/run.sh [seconds-per-target] [name ...]
# A target names the sources it needs on its first line:
#   // fuzz-sources: src/pages/page.cpp src/base/utf8.cpp
# Crashes are left in build-fuzz/<name>/ as crash-* files; turn each into a
# regression test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
out=$root/build-fuzz
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++-14}
status=0
for target in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$target" .cpp)
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  sources=$(head -1 "$target" | sed -n 's#^// fuzz-sources:##p')
  srcs=()
  for s in $sources; do srcs+=("$root/$s"); done
  echo "== $name"
  "$cxx" -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DFMT_HEADER_ONLY -I"$root/src" "$target" "${srcs[@]}" -lutf8proc -o "$out/$name"
  mkdir -p "$out/$name.corpus" "$out/$name.artifacts"
  if ! (cd "$out/$name.artifacts" && "$out/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$out/$name.corpus" 2>&1 | tail -n 15); then
    echo "$name: failure, see $out/$name.artifacts"
    status=1
  fi
done
exit $status
