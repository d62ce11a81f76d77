// Reading one line at the terminal with the editor of editor.h.
//
// The terminal is switched for the line alone: ECHO, ICANON, ISIG and
// IEXTEN cleared, one byte per read (VMIN 1, VTIME 0), the input flags
// untouched (with ICRNL an Enter arrives as a line feed); it is given back
// exactly as it was on every way out, signals included. Reads block (the
// descriptor's flags are never changed); the wait that tells a lone ESC
// from a sequence, and the window-size signal, are waited on with poll.
//
// Bracketed paste is on while the line is read ("\x1b[?2004h", off again
// with "\x1b[?2004l" on every way out): a paste is text, its line ends and
// tabs blanks, so a paste never ends the line nor confirms what follows.
//
// Input: the bytes a reader before left in the console's input come first;
// bytes read past the end of the line are left there for the next, except
// pasted ones, which are dropped. Ctrl-Z is the console's stop key; after a
// continue the whole line is drawn anew where the cursor stands.
// Output: standard output's stdio buffer is flushed first, then every frame
// goes out in one write to the console's screen.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "lineedit/editor.h"
#include "term/console.h"

namespace lineedit {

// How long the input must stay quiet after an ESC for it to be the Escape
// key.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

// Reads one line at the console and returns its text:
// Enter gives the text, Ctrl-D on an empty line and the end of input the
// text typed so far (empty). Ctrl-C ends the line on screen, gives the
// terminal back, runs settings.onInterrupt and, when that returns, fails
// with base::Cancelled(). Fails when the terminal cannot be switched, or
// with the error of a read or write.
base::Result<std::string> ReadLine(const Settings& settings, term::Console& console);

}  // namespace lineedit
