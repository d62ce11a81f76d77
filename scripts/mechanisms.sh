#!/usr/bin/env bash
# Lists where src/ spells out each low-level mechanism of the terminal and
# the system itself, a line per mechanism with the files (and how many
# places in each): scripts/mechanisms.sh [--check] [ROOT]
#
# Each mechanism names its home: the files that may spell it out. A file
# outside the home is a copy to look at, marked "outside its home"; with
# --check, any such file makes the script end with status 1 (the test
# suite runs it so). A mechanism with no home named is only counted.
# It counts code, not comments: lines whose text starts with // are skipped.
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"
strays=0

where() {
  local name=$1 pattern=$2 home=${3:-}
  local found
  found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" . |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' |
    cut -d: -f1 | sed 's#^\./##' | sort | uniq -c | awk '{printf "%s%s(%d)", sep, $2, $1; sep=" "}')
  local files=0
  [ -n "$found" ] && files=$(wc -w <<<"$found")
  printf '%-30s %2d file(s): %s\n' "$name" "$files" "${found:--}"
  [ -n "$home" ] || return 0
  local entry file outside=""
  for entry in $found; do
    file=${entry%(*}
    case " $home " in
      *" $file "*) ;;
      *) outside+=" $file" ;;
    esac
  done
  if [ -n "$outside" ]; then
    printf '%-30s    outside its home (%s):%s\n' "" "$home" "$outside"
    strays=$((strays + 1))
  fi
}

where "poll loop" '(^|[^a-zA-Z_.>])poll\(' "base/poll.cpp"
where "retry on EINTR" 'EINTR'
where "write(2) call" '(::|[^a-zA-Z_.>])write\([a-zA-Z_]*(fd|Fd)' "base/writeall.cpp"
where "read(2) or pread(2) call" '(::|[^a-zA-Z_.>])p?read\([a-zA-Z_]*(fd|Fd)' \
  "base/readfile.cpp term/io.cpp base/signals.cpp base/event.cpp"
where "eventfd" 'eventfd\(' "base/event.cpp"
where "SIGPIPE disposition" 'sigaction\(SIGPIPE|signal\(SIGPIPE|IgnoredSignals.*SIGPIPE'
where "terminal settings (termios)" 'tc[gs]etattr\(|TC[GS]ETS' "term/console.cpp app/command.cpp"
where "window size (TIOCGWINSZ)" 'TIOCGWINSZ' "term/window.cpp"
where "Escape wait" 'kEscapeWait *[{=]|milliseconds *[({] *50 *[)}]' "term/console.h"
where "character width" 'utf8proc_charwidth|wcwidth' "term/width.cpp"
where "tab stop" '/ *8 *\+ *1\) *\* *8|kTabStop' "term/width.h term/width.cpp"
where "row break (col + w > width)" 'col_? *\+ *w *> *width' \
  "term/width.h term/framewriter.cpp"
where "UTF-8 decoding by hand" '0x[eEfF]0\) *== *0x|& *0x3[fF]\)' "base/utf8.cpp"
where "escape-sequence literal" '\\x1b\[|\\033\[|\\e\[' \
  "term/escapes.h term/escapes.cpp color/color.h color/color.cpp"
where "SGR colour number" 'k(Bold|Red|Green|Yellow|Blue|BrightBlue|Magenta|Cyan|White) *= *[0-9]|= *\{ *(3[0-7]|9[0-7]) *\}' \
  "color/color.h"
where "cell serialiser (SGR opener)" 'AppendOpener\(' "color/color.h color/color.cpp term/cells.cpp"
where "{{...}} scanner" 'BraceRunEnd\(|find\("\}\}"' "pages/segment.h pages/keypress.cpp"
where "XDG variable read" 'getenv\("XDG_|getenv\(variable\)' "base/paths.cpp"
where "mkdir(2) call" '(::|[^a-zA-Z_.>])mkdir\(' "base/paths.cpp config/archives.cpp"
where "file replaced by rename(2)" '(::|std::|fs::)rename\(' "base/replacefile.cpp"
where "spawning a program" 'posix_spawnp?\(|[^a-z_]fork\(\)|execvp?\(' "process/child.cpp"

if [ "$check" = 1 ] && [ "$strays" -gt 0 ]; then
  echo "$strays mechanism(s) spelt out outside their home" >&2
  exit 1
fi
