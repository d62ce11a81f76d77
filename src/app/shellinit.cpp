#include "app/shellinit.h"

namespace app {

namespace {

// Each widget keeps the line when vesk prints nothing (a tip of keys to
// press). Each passes its whole line, as one word, to `vesk --print --line`,
// which splits it into words as vesk splits a command (nothing on it is
// expanded or run), chooses the page from its leading words and keeps a
// command runner in front of the command it prints.

// bash: a function bound with `bind -x`, which sees the line in
// READLINE_LINE and the cursor in READLINE_POINT. READLINE_POINT counts
// bytes, hence the byte length of the command under LC_ALL=C.
constexpr std::string_view kBash = R"script(# vesk's widget for bash: eval "$(vesk --init-bash)"
# Ctrl-G puts a command from vesk into the line; another key:
#   bind -x '"\C-t": vesk_widget'
vesk_widget() {
  local __vesk_command
  if __vesk_command=$(command vesk --print --line -- "$READLINE_LINE") &&
    [[ -n $__vesk_command ]]; then
    READLINE_LINE=$__vesk_command
    local LC_ALL=C
    READLINE_POINT=${#__vesk_command}
  fi
}
bind -m emacs -x '"\C-g": vesk_widget'
bind -m vi-insert -x '"\C-g": vesk_widget'
)script";

// zsh: a ZLE widget over BUFFER and CURSOR (in characters). emulate -L
// keeps the user's options (NO_UNSET, KSH_ARRAYS, ...) out of it.
constexpr std::string_view kZsh = R"script(# vesk's widget for zsh: eval "$(vesk --init-zsh)"
# Ctrl-G puts a command from vesk into the line; another key:
#   bindkey '^T' vesk_widget
vesk_widget() {
  emulate -L zsh
  local command
  if command=$(command vesk --print --line -- "$BUFFER") && [[ -n $command ]]; then
    BUFFER=$command
    CURSOR=${#BUFFER}
  fi
  zle reset-prompt
}
zle -N vesk_widget
bindkey -M emacs '^G' vesk_widget
bindkey -M viins '^G' vesk_widget
)script";

// fish: "$(commandline)" is the whole line, its line breaks kept; `set`
// takes the status of its command substitution, which gives the one line
// of the command.
constexpr std::string_view kFish = R"script(# vesk's widget for fish: vesk --init-fish | source
# Ctrl-G puts a command from vesk into the line; another key:
#   bind \ct vesk_widget
function vesk_widget --description 'Put a command from vesk into the line'
    if set -l command (command vesk --print --line -- "$(commandline)"); and test -n "$command"
        commandline -r -- $command
        commandline -C (string length -- "$command")
    end
    commandline -f repaint
end
bind \cg vesk_widget
bind -M insert \cg vesk_widget
)script";

}  // namespace

std::string_view InitScript(Shell shell) {
  switch (shell) {
    case Shell::Bash: return kBash;
    case Shell::Zsh: return kZsh;
    case Shell::Fish: return kFish;
  }
  return {};
}

}  // namespace app
