#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# an optimised build, and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the unit tests of the units that run
# threads (prompt, term, lineedit, app) once more with ThreadSanitizer.
# VESK_JOBS caps the parallel builds and tests. Every build treats a compiler
# warning as an error (VESK_WERROR).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1

jobs=${VESK_JOBS:-$(nproc)}
[ "$jobs" -lt 4 ] && jobs=4
status=0

echo "== optimised build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON || exit 1
(cd "$root/build" && ctest --output-on-failure -j"$jobs") || status=1

echo "== sanitizer build (address, undefined)"
# The instrumented binary is several times slower, and more so on a small or
# loaded machine: the end-to-end tests' waits get longer there (a test that
# passes waits no longer; only a failing one takes longer to fail).
asan_scale=${VESK_TEST_TIMEOUT_SCALE:-3}
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_BENCH=OFF -DVESK_WERROR=ON || exit 1
(cd "$root/build-asan" &&
  VESK_TEST_TIMEOUT_SCALE=$asan_scale \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs") || status=1

echo "== thread sanitizer build (the threaded units' tests)"
threaded=(prompt term lineedit app pages)
tsan_targets=$(printf 'test_%s ' "${threaded[@]}")
VESK_TARGETS=$tsan_targets "$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
  -DVESK_TSAN=ON -DVESK_BENCH=OFF -DVESK_WERROR=ON || exit 1
(cd "$root/build-tsan" &&
  VESK_TEST_TIMEOUT_SCALE=$asan_scale \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j"$jobs" -L "^($(IFS='|'; echo "${threaded[*]}"))\$") || status=1

exit $status
