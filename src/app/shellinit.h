// The shell widgets that put a command from vesk into the shell's own line:
// one script for each shell, written by --init-bash, --init-zsh and
// --init-fish and loaded by the shell.
#pragma once

#include <optional>
#include <string_view>

namespace app {

enum class Shell { Bash, Zsh, Fish };

// The script for the shell. It defines the widget `vesk_widget` (in zsh a
// ZLE widget of that name) and binds it to Ctrl-G in the emacs and
// vi-insert keymaps. The widget takes the first words of the shell's line,
// runs `vesk --print` with them (vesk found as the shell finds any
// program) and, when that succeeds, replaces the whole line with the
// command and puts the cursor at its end; otherwise the line and the cursor
// stay as they were. The prompt is redrawn either way.
std::string_view InitScript(Shell shell);

}  // namespace app
