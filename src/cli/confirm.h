// The confirmation question before a finished command runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"

namespace cli {

// Longest answer line, its line feed included.
inline constexpr std::size_t kMaxAnswer = 65536;

// Writes "? " (green and bold, "\x1b[32;1m? \x1b[0m", unless the colour
// rule says no colour), the command shown safely (controls as U+FFFD) and
// " [Y/n] " to out, and reads the answer from in. An empty answer (Enter
// alone, or the end of input) or one starting with "Y" or "y" means yes; an
// answer ending in "!" runs the command through sudo. On a yes the command
// runs (runCommand: one program, or a pipeline when it holds "|" outside
// quotes) and its result is returned; anything else (a read error and an
// over-long answer included) means no, and no error is returned. SIGPIPE
// is ignored here throughout, so a closed output is a returned failure
// (the programs get it at its default).
base::Status ConfirmCommand(std::string_view command, const Streams& streams = {});

// The question's bytes for the command.
std::string confirmQuestion(std::string_view command);

// The answer read from in: the bytes handed over by the previous reader of
// standard input first, then in, up to the line end (one read may bring
// part of a line; EAGAIN is waited out). The line end is a line feed, or a
// carriage return with the line feed after it if there is one: bytes typed
// while the terminal was raw (handed over, or still queued when it went
// back to line mode) end in a carriage return. The handed-over part of the
// answer is shown on echo (when >= 0, controls as U+FFFD), as the terminal
// would have echoed it. Bytes read past the line end are handed over to the
// next reader. The end of input before any byte gives ""; a partial last
// line at the end of input is the answer. A read error or a line longer
// than kMaxAnswer gives nothing.
std::optional<std::string> readAnswer(int in, int echo = -1);

}  // namespace cli
