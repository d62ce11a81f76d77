// The confirmation question before a finished command runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "base/error.h"
#include "term/console.h"

namespace app {

// Longest answer line, its line feed included.
inline constexpr std::size_t kMaxAnswer = 65536;

// Writes the note on shell syntax, if any (ShellSyntaxNote), then "? "
// (in a green and bold colour group, unless the console's colour rule says
// no colour), the command shown safely (controls as U+FFFD) and
// " [Y/n] " to the console's screen, and reads the answer through the
// console. An empty answer (Enter
// alone) or one starting with "Y" or "y" means yes; an answer ending in "!"
// runs the command through sudo. On a yes the command runs (RunCommand: one
// program, or a pipeline when it holds "|" outside quotes) on the streams,
// and its result is returned; anything else means no, and no error is
// returned. The end of input, a read error or an over-long answer gives no
// answer: nothing runs, and a line feed ends the question's row. SIGPIPE is ignored here throughout, so a closed output is a
// returned failure (the programs get it at its default).
//
// onYes, when given, runs once on a yes: as soon as the programs have
// started, while they run (so that it holds none of them back), or, when
// none could start, once that is known. It has run before the run's result
// comes back, and before the process ends by a termination signal passed
// on to the programs.
base::Status ConfirmCommand(term::Console& console, std::string_view command,
                            const Streams& streams = {},
                            const std::function<void()>& onYes = {});

// The faint line that goes above the question when the command holds
// syntax a shell would act on and vesk does not (words::ShellSyntax): what
// reaches the program as plain text, and where a shell can run it instead;
// "" for a command without any.
std::string ShellSyntaxNote(std::string_view command, bool colour);

// The question's bytes for the command, with the colour group or without.
std::string ConfirmQuestion(std::string_view command, bool colour);

// The answer read through the console: the bytes a previous reader left in
// its input first, then its terminal, up to the line end (one read may
// bring part of a line; EAGAIN is waited out). The line end is a line feed,
// or a carriage return with the line feed after it if there is one: bytes
// typed while the terminal was raw (left by a reader before, or still
// queued when it went back to line mode) end in a carriage return. The
// part of the answer left by a reader before is shown on echo (when given,
// controls as U+FFFD), as the terminal would have echoed it. Bytes read
// past the line end are left in the console's input for the next reader.
// The end of input (before a line end, with or without bytes before it), a
// read error or a line longer than kMaxAnswer gives nothing.
std::optional<std::string> ReadAnswer(term::Console& console, term::Writer* echo = nullptr);

}  // namespace app
