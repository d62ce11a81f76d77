/*
 * Checks how ParsePage turns the text of a page into a name, a description and a list of tips,
 * each with its command. The texts are built in memory, so no file is read. The cases cover the
 * scan for tips, lines too short to hold anything, carriage returns and the shared ownership of
 * tips.
 */
#include "pages/page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// Joins with line feeds between the lines and none after the last, so a text that should end in
// one needs a closing "" element.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  // A flag rather than a test for empty text: {"", "a"} must give "\na", and text is still empty
  // when "a" comes.
  bool first = true;
  for (auto l : lines) {
    if (!first) text += "\n";
    text += l;
    first = false;
  }
  return text;
}

TEST(ParsePage, ReadsNameDescriptionAndTips) {
  const auto page = pages::ParsePage(Lines({"# tar", "", "> Archiving utility.",
                                            "> More information.", "", "- Extract an archive:",
                                            "", "`tar -xf {{archive}}`"}));
  EXPECT_EQ(page->name, "tar");
  // Each description line keeps a line feed of its own, the last one too.
  EXPECT_EQ(page->desc, "Archiving utility.\nMore information.\n");
  ASSERT_EQ(page->tips.size(), 1u);
  EXPECT_EQ(page->tips[0]->desc, "Extract an archive");
  EXPECT_EQ(page->tips[0]->cmd.command, "tar -xf {{archive}}");
  EXPECT_EQ(page->String(), "tar\nArchiving utility.\nMore information.\n");
  EXPECT_EQ(page->tips[0]->String(), "Extract an archive");
  EXPECT_EQ(page->tips[0]->cmd.String(), "tar -xf {{archive}}");
}

struct TipsCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> tips;  // (desc, command)
};

TEST(ParsePage, TipScanRules) {
  // A tip's command is taken from two lines below the tip line. Cutting goes by position: two
  // bytes off the front and one off the end of a tip line, one off each end of a command line. So
  // "- one!" gives "one", and "-x" gives "".
  const std::vector<TipsCase> cases = {
      {"no description, no tips", Lines({"# x"}), {}},
      {"description lines to the end: scan restarts at line 0 and finds nothing",
       Lines({"# x", "", "> a", "> b"}),
       {}},
      {"description to the end, tip-like line 0: its command line is a description",
       Lines({"- x:", "", "> `cmd`"}),
       {}},
      {"fewer than three lines: scan from line 0",
       Lines({"- a:", ""}),
       {}},
      {"a command line without backtick ends the parse",
       Lines({"# x", "", "> d", "", "- one:", "", "`one`", "", "- two:", "", "two", "", "- three:",
              "", "`three`"}),
       {{"one", "one"}}},
      {"text between tips is skipped, dashes start tips",
       Lines({"# x", "", "> d", "", "## Heading", "note", "- one:", "", "`1`", "", "text", "",
              "- two:", "", "`2`"}),
       {{"one", "1"}, {"two", "2"}}},
      {"line after the tip line is not looked at",
       Lines({"# x", "", "> d", "", "- one:", "anything", "`1`"}),
       {{"one", "1"}}},
      {"tip at the end without a command line",
       Lines({"# x", "", "> d", "", "- one:", "", "`1`", "", "- two:"}),
       {{"one", "1"}}},
      {"tip with one line after it",
       Lines({"# x", "", "> d", "", "- one:", ""}),
       {}},
      {"last bytes removed whatever they are",
       Lines({"# x", "", "> d", "", "- one!", "", "`cmd'"}),
       {{"one", "cmd"}}},
      {"too short to cut",
       Lines({"#", "", ">", "", "-", "", "`", "", "- ", "", "``", "", "-x", "", "`a"}),
       {{"", ""}, {"", ""}, {"", ""}}},
      {"description block may start right after line 1 with no blank",
       Lines({"# x", "junk", "- one:", "", "`1`"}),
       {{"one", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = pages::ParsePage(c.text);
    // Must stop the test on a mismatch, since the loop below indexes page->tips by the expected
    // count.
    ASSERT_EQ(page->tips.size(), c.tips.size());
    for (std::size_t i = 0; i < c.tips.size(); ++i) {
      EXPECT_EQ(page->tips[i]->desc, c.tips[i].first);
      EXPECT_EQ(page->tips[i]->cmd.command, c.tips[i].second);
    }
  }
}

TEST(ParsePage, ShortLinesGiveEmptyPieces) {
  const auto page = pages::ParsePage(Lines({"#", "", ">", "> ", ">x", "", "- "}));
  EXPECT_EQ(page->name, "");
  // Three description lines, each with nothing left after its two leading bytes, still add one
  // line feed each.
  EXPECT_EQ(page->desc, "\n\n\n");
  EXPECT_TRUE(page->tips.empty());
  // Empty text gives a page with an empty name, not a null pointer.
  EXPECT_EQ(pages::ParsePage("")->name, "");
}

// A "\r" before a line end goes; any other "\r" is the line's.
TEST(ParsePage, CarriageReturnLineEnds) {
  const std::string lf = "# tar\n\n> Archiving.\n\n- Extract:\n\n`tar -xf {{a}}`\n";
  // The second text ends in "\r" with no line feed after it. Were that byte kept, it would be the
  // one cut from the command line, and the closing backtick would stay in the command.
  const struct {
    const char* name;
    std::string text;
  } same[] = {
      {"CRLF", "# tar\r\n\r\n> Archiving.\r\n\r\n- Extract:\r\n\r\n`tar -xf {{a}}`\r\n"},
      {"CRLF, no last line end", "# tar\r\n\r\n> Archiving.\r\n\r\n- Extract:\r\n\r\n`tar -xf {{a}}`\r"},
      {"some lines CRLF", "# tar\n\r\n> Archiving.\n\n- Extract:\r\n\n`tar -xf {{a}}`\r\n"},
  };
  const auto want = pages::ParsePage(lf);
  for (const auto& c : same) {
    const auto page = pages::ParsePage(c.text);
    EXPECT_EQ(page->name, "tar") << c.name;
    EXPECT_EQ(page->desc, "Archiving.\n") << c.name;
    ASSERT_EQ(page->tips.size(), 1u) << c.name;
    EXPECT_EQ(page->tips[0]->desc, "Extract") << c.name;
    EXPECT_EQ(page->tips[0]->cmd.command, "tar -xf {{a}}") << c.name;
  }
  // Only one "\r", and only at the end.
  const auto page = pages::ParsePage("# t\r\r\n\n> a\rb\r\n\n- x\r:\r\n\n`c\r`\r\n");
  // "# t\r\r" loses one "\r" as part of the line end and keeps the other. In the tip line the "\r"
  // before ":" stays, because only the colon is cut there.
  EXPECT_EQ(page->name, "t\r");
  EXPECT_EQ(page->desc, "a\rb\n");
  ASSERT_EQ(page->tips.size(), 1u);
  EXPECT_EQ(page->tips[0]->desc, "x\r");
  EXPECT_EQ(page->tips[0]->cmd.command, "c\r");
}

TEST(ParsePage, TipsAreSharedNotCopied) {
  const auto page = pages::ParsePage(Lines({"# x", "", "> d", "", "- a:", "", "`a`"}));
  // Copying a TipRef copies the pointer, so the holder and the page see the same tip object.
  pages::TipRef held = page->tips[0];
  EXPECT_EQ(held.get(), page->tips[0].get());
}

}  // namespace
