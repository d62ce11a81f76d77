#!/usr/bin/env bash
# Builds vesk and runs it on the bundled example pages, with a throwaway
# HOME so that nothing of the user's own is touched:
#   scripts/demo.sh tar        scripts/demo.sh -s grep
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.local/share/vesk"
cp -r "$root/examples/pages" "$home/.local/share/vesk/pages"
HOME=$home "$root/build/vesk" "$@"
