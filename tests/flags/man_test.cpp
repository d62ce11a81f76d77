/*
 * Pins the roff text that ManPage makes from an AppInfo: each test fills in a small AppInfo,
 * renders it and compares exact pieces of the page. The expected strings fix both the escaping of
 * text and the order of the sections, from the title line to those the program adds. The tests
 * share no state.
 */
#include "flags/man.h"

#include <gtest/gtest.h>

namespace flags {
namespace {

TEST(ManPage, EscapesTextForRoff) {
  AppInfo app;
  app.name = "my-tool";
  // Quotes inside a quoted roff argument are doubled, so this version ends the title line as
  // "my\-tool ""1""".
  app.version = "my-tool \"1\"";
  app.summary = "does-things\nwell";
  app.flags = {
      {"dry-run", 'n', ".starts with a dot", false},
      {"secret", 0, "Hidden.", true},
      {"path", 0, "Uses C:\\temp.", false},
  };
  app.hasArg = true;
  app.argName = "file";
  app.argHelp = "'quoted at the start";
  const std::string page = ManPage(app);

  EXPECT_TRUE(page.starts_with(".TH \"MY\\-TOOL\" 1 \"\" \"my\\-tool \"\"1\"\"\"\n")) << page;
  for (const char* part : {".SH NAME\nmy\\-tool \\- does\\-things well\n.SH SYNOPSIS\n",
                           ".TP\n\\fB\\-n\\fR, \\fB\\-\\-dry\\-run\\fR\n\\&.starts with a dot\n",
                           ".TP\n\\fB\\-\\-path\\fR\nUses C:\\etemp.\n",
                           ".SH ARGUMENTS\n.TP\n\\fIfile\\fR...\n\\&'quoted at the start\n"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\nin\n" << page;
  }
  EXPECT_EQ(page.find("secret"), std::string::npos);
  // No text line may start a request by accident.
  std::size_t pos = 0;
  while ((pos = page.find('\n', pos)) != std::string::npos) {
    ++pos;
    // Only the quote is checked, because the page's own requests begin with a dot. The size test
    // covers the final newline, which has nothing after it.
    if (pos < page.size() && page[pos] == '\'') ADD_FAILURE() << "line starts with ': " << pos;
  }
}

TEST(ManPage, UnlistedFlagsAreDescribedAndExamplesKeepTheirLines) {
  AppInfo app;
  app.name = "tool";
  app.flags = {{"print", 0, "Prints.", false, true}};
  // An empty first field makes a plain paragraph. The third field set to true keeps the text's
  // line breaks between .nf and .fi, and its closing newline adds no blank line.
  app.manSections = {
      {"Shell integration",
       {{"", "Load it:"}, {"", "eval \"$(tool -p)\"\n  .indented\n", true}, {"", "Last."}}},
  };
  const std::string page = ManPage(app);
  // An unlisted flag is described like any other.
  EXPECT_NE(page.find(".TP\n\\fB\\-\\-print\\fR\nPrints.\n"), std::string::npos) << page;
  const std::string want =
      ".SH \"SHELL INTEGRATION\"\n"
      ".PP\nLoad it:\n"
      ".PP\n.RS\n.nf\neval \"$(tool \\-p)\"\n\\&  .indented\n.fi\n.RE\n"
      ".PP\nLast.\n";
  EXPECT_TRUE(page.ends_with(want)) << page;
}

TEST(ManPage, NameLineWithoutSummaryIsTheNameAlone) {
  AppInfo app;
  app.name = "tool";
  EXPECT_NE(ManPage(app).find(".SH NAME\ntool\n.SH SYNOPSIS\n"), std::string::npos) << ManPage(app);
}

TEST(ManPage, SectionsOfTheProgramComeAfterTheArguments) {
  AppInfo app;
  app.name = "tool";
  app.hasArg = true;
  app.argName = "word";
  app.manSections = {
      {"Files", {{"", ".plain paragraph\nover lines"}, {"~/.config/tool-x", "Own \\ files."}}},
      {"Environment", {{"TOOL_X", "A setting."}}},
  };
  const std::string page = ManPage(app);
  // argHelp is empty here, so a blank line follows the argument's tag.
  const std::string want =
      ".SH ARGUMENTS\n.TP\n\\fIword\\fR...\n\n"
      ".SH \"FILES\"\n.PP\n\\&.plain paragraph over lines\n"
      ".TP\n\\fB~/.config/tool\\-x\\fR\nOwn \\e files.\n"
      ".SH \"ENVIRONMENT\"\n.TP\n\\fBTOOL_X\\fR\nA setting.\n";
  EXPECT_TRUE(page.ends_with(want)) << page;
}

}  // namespace
}  // namespace flags
