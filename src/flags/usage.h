// Help texts: word wrapping, two-column tables, the usage text and the long
// help, and the output width they are laid out for.
//
// Widths count code points. Wrapping breaks at spaces only: a word longer
// than the width stands alone on its line, never split, so any width, even
// zero or negative, gives a finite result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flags/model.h"

namespace flags {

// Breaks text into lines of at most width code points (greedy, at runs of
// spaces; a line break in text forces a new line). Always at least one line,
// possibly empty.
std::vector<std::string> Wrap(std::string_view text, long width);

// Rows of (entry, help), each as: indent spaces, the entry left-justified to
// the widest entry shorter than 30 code points, two spaces, then the help
// wrapped to width less that help column; continuation lines start at the
// help column. An entry of 30 or more code points stands alone and its help
// starts on the next line at the help column. No line has trailing blanks.
std::string FormatTwoColumns(const std::vector<std::pair<std::string, std::string>>& rows,
                             int indent, long width);

// "usage: <name> [<flags>] [<arg>...]", the visible flags, the argument and
// the usage extension, laid out for width.
std::string UsageText(const AppInfo& app, long width);

// Like the usage text but listing every flag, hidden ones included, and
// without the usage extension.
std::string LongHelpText(const AppInfo& app, long width);

// The value of COLUMNS when it parses as a decimal integer (optional sign),
// else terminalColumns (the width of the terminal the text goes to) when
// it is above 0, else 80.
int OutputWidth(std::optional<int> terminalColumns);

// COLUMNS' rule on its own: the integer text represents, if any, clamped to
// the range of int.
bool ParseWidth(std::string_view text, int* width);

}  // namespace flags
