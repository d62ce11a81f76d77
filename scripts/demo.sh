#!/usr/bin/env bash
# Builds vesk and runs it on the bundled example pages, with no network and
# nothing of the user's own touched: the pages become a git repository in a
# temporary directory, VESK_REPOSITORY points at it, and HOME is a throwaway
# one. The first run clones it (banner, progress, "Successfully cloned
# into: ..."), the second shows what was asked for:
#   scripts/demo.sh tar        scripts/demo.sh -s grep
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo=$tmp/vesk-pages
mkdir -p "$repo" "$tmp/home"
cp -r "$root/examples/pages" "$repo/pages"
cp -r "$root/examples/pages.de" "$repo/pages.de"
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=demo -c user.email=demo@example.invalid commit -q -m "example pages"

export HOME=$tmp/home VESK_REPOSITORY=$repo
"$root/build/vesk"
"$root/build/vesk" "$@"
