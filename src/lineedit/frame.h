// What the editor looks like in a window of a given size, as a value: the
// rows of cells the line and its menu take, and where the cursor stands.
//
// The prompt stands at the start of the line and the text follows; a line
// wider than the window goes on in the next rows (a wide character that
// does not fit in a row's last column starts the next row). While a
// suggestion is highlighted it stands in the line in place of the word it
// would replace. While the line is empty its hint stands faint after the
// cursor, and the glued text faint before and after the text. Below the line, the menu: at most Settings::menuRows rows
// from Editor::MenuTop(), each " text " padded to the widest suggestion (a
// text wider than the room beside the prompt is cut and ends in "..."),
// starting below the word being completed, and a one-column scroll bar at
// the right. When the window cannot hold the line and the menu, the frame
// is one row: kTooSmall. A prompt wider than the window is cut to leave a
// quarter of the row (up to 10 columns) to the text, ending in "...", so
// that a long label never hides the text and the cursor; the ended line
// shows it whole.
//
// Everything outside (the prompt, the text, the suggestions) is drawn with
// unsafe controls and invalid bytes as U+FFFD.
#pragma once

#include <string_view>
#include <vector>

#include "lineedit/editor.h"
#include "term/cells.h"

namespace lineedit {

inline constexpr std::string_view kTooSmall = "Your console window is too small...";

struct Frame {
  std::vector<term::Line> rows;
  std::vector<int> cols;  // the columns each row fills
  int width = 1;          // the window's width it was made for
  int lineRows = 1;       // the first rows, which the line takes (the menu's follow)
  int cursorRow = 0;
  int cursorCol = 0;
  bool tooSmall = false;
};

// The frame for a window of width x height (each at least 1). With
// `final`, the line as it stays on screen once ended: no preview, no hint,
// no glued text, no menu, never too small.
Frame Render(const Editor& editor, int width, int height, bool final = false);

}  // namespace lineedit
