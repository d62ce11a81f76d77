// Reading one line at the terminal with the editor of editor.h.
//
// The terminal is switched for the line alone: ECHO, ICANON, ISIG and
// IEXTEN cleared, one byte per read (VMIN 1, VTIME 0), the input flags
// untouched (with ICRNL an Enter arrives as a line feed); it is given back
// exactly as it was on every way out, signals included. The line is a
// screen of the console's loop (term/console.h): each key is fed to the
// editor, and the keys that arrived together get one frame, in one write.
//
// Bracketed paste is on while the line is read (term::kPasteOn, off again
// on every way out): a paste is text, its line ends and tabs blanks, so a
// paste never ends the line nor confirms what follows.
//
// Input: bytes read past the end of the line stay in the console's buffer
// for the next reader, except pasted ones, which are dropped. Ctrl-Z is the
// console's stop key; after a continue the whole line is drawn anew where
// the cursor stands. A window-size change is drawn once the size has stayed
// for term::kEscapeWait. Output: standard output's stdio buffer is flushed
// first, then every frame goes out in one write to the console's screen.
#pragma once

#include <string>

#include "base/error.h"
#include "lineedit/editor.h"
#include "term/console.h"

namespace lineedit {

// Reads one line at the console and returns its text:
// Enter gives the text, Ctrl-D on an empty line and the end of input the
// text typed so far (empty). Ctrl-C ends the line on screen, gives the
// terminal back, runs settings.onInterrupt and, when that returns, fails
// with base::Cancelled(). Fails when the terminal cannot be switched, or
// with the error of a read or write.
base::Result<std::string> ReadLine(const Settings& settings, term::Console& console);

}  // namespace lineedit
