// The lines of the list prompt's two screens that the prompt builds itself:
// the search line, the default item renderer and the help screen.
//
// The list screen, top to bottom: the search line; the lines of each visible
// item; one empty line; the information lines for the cursor item, or
// "Not found." in red. The help screen: one line per distinct description,
// in byte order of the descriptions; one empty line; "press any key to
// return.".
//
// Attributes (SGR): 2 faint, 4 underline, 6 blink, 31 red, 33 yellow,
// 36 cyan, 37 white. Typed text and item texts are outside input: unsafe
// control characters (base::IsUnsafeControl) are drawn as U+FFFD, one cell
// for one character, so matched positions stay where they were.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/list.h"
#include "term/cells.h"

namespace prompt {

// The search line. In search mode: "Search " and the label and one blank
// (faint), the text (white), then the block "█" (faint, blinking). Outside
// it: the label (faint), then, for a non-empty text, " /" and the text
// (white). With word search on, search mode says "Words " in place of
// "Search ", and outside it "words" (faint) follows the label, after a
// blank when the label is not empty.
term::Line RenderSearch(std::string_view label, bool searchMode, std::string_view text,
                        bool words = false);

// The default item renderer: one line, "> " (cyan) for the cursor item or
// two blanks (white), then the display text with no attributes, each
// matched character (a character index below the text's length) underlined.
std::vector<term::Line> ItemText(const Item& item, std::span<const int> matches, bool current);

// The help screen for a map from key display to description. Where several
// displays share a description, the line shows the first in byte order, so
// the screen does not change between redraws. The description and ": " are
// faint, the display yellow.
std::vector<term::Line> GenHelp(const std::map<std::string, std::string>& controls);

// A line fitted to a window `columns` wide: a line that fits (or any line
// while the width is not known, columns <= 0) as it is; otherwise cut so
// that a faint "…" takes the last column, with a blank before it where a
// wide character would straddle it.
void FitLine(term::Line& line, int columns);

}  // namespace prompt
