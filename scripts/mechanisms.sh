#!/usr/bin/env bash
# Lists where src/ spells out each low-level mechanism of the terminal and
# the system itself, a line per mechanism with the files (and how many
# places in each): scripts/mechanisms.sh [ROOT]
# A mechanism with one home names one file; more files are copies to look at.
# It counts code, not comments: lines whose text starts with // are skipped.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

where() {
  local name=$1 pattern=$2
  local found
  found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" . |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' |
    cut -d: -f1 | sed 's#^\./##' | sort | uniq -c | awk '{printf "%s%s(%d)", sep, $2, $1; sep=" "}')
  local files=0
  [ -n "$found" ] && files=$(wc -w <<<"$found")
  printf '%-28s %2d file(s): %s\n' "$name" "$files" "${found:--}"
}

where "poll loop" '(^|[^a-zA-Z_.>])poll\('
where "retry on EINTR" 'EINTR'
where "write(2) call" '(::|[^a-zA-Z_.>])write\([a-zA-Z_]'
where "SIGPIPE disposition" 'sigaction\(SIGPIPE|signal\(SIGPIPE|IgnoredSignals.*SIGPIPE'
where "window size (TIOCGWINSZ)" 'TIOCGWINSZ'
where "character width" 'utf8proc_charwidth|wcwidth'
where "escape-sequence literal" '\\x1b\[|\\033\[|\\e\['
where "SGR colour number" 'k(Bold|Red|Green|Yellow|Blue|BrightBlue|Magenta|Cyan|White) *= *[0-9]|= *\{ *(3[0-7]|9[0-7]) *\}'
where "XDG variable read" 'getenv\("XDG_|getenv\(variable\)'
where "mkdir(2) call" '(::|[^a-zA-Z_.>])mkdir\('
