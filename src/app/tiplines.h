// How tips are drawn: two lines of cells per tip, or their bytes.
//
// First line: "> " in cyan for the current item (else two blanks), then the
// description in bright blue. Second line: two blanks in white, then the
// command with the braces of every argument removed and each argument in
// cyan at the place its braces stood.
//
// Page text comes from a remote repository; it is drawn with every C0 and
// C1 control character except tab shown as U+FFFD, so that a page can never
// move the cursor, retitle the window or rewrite the screen. The records
// themselves stay as parsed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pages/alltips.h"
#include "pages/page.h"
#include "pages/segment.h"
#include "term/cells.h"

namespace app {

// The two lines of one tip. `matches` (the fuzzy search's positions) is not
// used: tips are drawn without match highlighting.
std::vector<term::Line> RenderItem(const pages::Tip& tip, std::span<const int> matches,
                                   bool current);

// The same two lines of one of all tips, its placeholders found by the
// segmenter in its command as it is drawn (never taken from the file).
std::vector<term::Line> RenderItem(const tipindex::Tip& tip, bool current);

// The bytes a screen writer's WriteCells gives RenderItem's lines, with
// colour groups or without, made straight from the tip with no cells: for
// drawing many tips. Keeps scratch space from one tip to the next.
class ItemBytes {
 public:
  // Appends the first line's bytes (the marker and the description).
  void FirstLine(const pages::Tip& tip, bool current, bool colour, std::string& out);
  // Appends the second line's bytes (the command).
  void SecondLine(const pages::Tip& tip, bool colour, std::string& out);
  // The same for one of all tips.
  void FirstLine(const tipindex::Tip& tip, bool current, bool colour, std::string& out);
  void SecondLine(const tipindex::Tip& tip, bool colour, std::string& out);

 private:
  std::vector<pages::Piece> scratch_;
  std::string text_;
};

}  // namespace app
