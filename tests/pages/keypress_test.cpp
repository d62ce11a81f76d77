/*
 * Checks IsKeyPress, which tells commands to be typed as keys from commands for a shell. One table
 * pairs commands with the expected answer, and a second test hands over a very long run of opening
 * brackets that must still be answered.
 */
#include "pages/keypress.h"

#include <gtest/gtest.h>

#include <string>

namespace pages {
namespace {

// One well-formed key anywhere is enough, so "x <CTRL x>" counts. Names are matched by case
// ("<Enter>" but not "<enter>"), and a modifier needs a key after it.
TEST(IsKeyPress, KeyNotationAgainstShellCommands) {
  const struct {
    std::string command;
    bool keys;
  } cases[] = {
      {"<q>", true},
      {"<?>", true},
      {"<>>", true},
      {"<Esc><Z><Z>", true},
      {"<Ctrl c>", true},
      {"<Ctrl Shift t>", true},
      {"<CTRL x><o>", true},
      {"x <CTRL x>", true},
      {"<:>wq<Enter>", true},
      {"<Ctrl a><x><Enter>", true},
      {"<F12>", true},
      {"<ArrowDown>", true},
      {"<Alt {{Number}}>", true},
      {"<Shift {{ArrowLeft|ArrowRight}}>", true},
      {"</>{{string}}", true},
      {"{{<Space>|<j>}}", true},
      {"{{<Alt q>|<Ctrl c>}}", true},
      {"wq<Enter>", true},
      {"/{{search_pattern}}<Enter>", true},
      {"%s{{foo}}<Enter>c{{bar}}<Esc>", true},
      {"{{bash}} <Enter> suspend", true},
      {"  <q>", true},
      // Shell commands with angle brackets.
      {"sort < {{file}}", false},
      {"diff <(ls {{a}}) <(ls {{b}})", false},
      {"echo '<p>hi</p>'", false},
      {"echo '<del>x</del>' | grep '<b>'", false},
      {"cat <<< {{text}}", false},
      {"<{{file}} sort", false},
      {"<file sort >out", false},
      {"<enter>", false},      // not as the pages write it
      {"< q>", false},
      {"<F0>", false},
      {"<F25>", false},
      {"<Ctrl>", false},        // a modifier alone
      {"<Hyper x>", false},
      {"<Ctrl {{never closed>", false},
      {"tar -xf {{archive}}", false},
      {"dolt commit --author \"{{author_name}} <{{author_email}}>\"", false},
      {"<{{key}}>", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeyPress(c.command), c.keys) << c.command;
}

TEST(IsKeyPress, ManyBracketsCostLittle) {
  // Every "<" is looked at within a few bytes.
  const std::string crafted = "x" + std::string(200'000, '<') + std::string(200'000, 'a');
  // No ">" ever closes a bracket here. Reading on to the end from each of the 200,000 brackets
  // would take about 60 billion steps.
  EXPECT_FALSE(IsKeyPress(crafted));
}

}  // namespace
}  // namespace pages
