#include "flags/man.h"

#include <gtest/gtest.h>

namespace flags {
namespace {

TEST(ManPage, EscapesTextForRoff) {
  AppInfo app;
  app.name = "my-tool";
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
    if (pos < page.size() && page[pos] == '\'') ADD_FAILURE() << "line starts with ': " << pos;
  }
}

TEST(ManPage, SectionsFollowTheArgumentsWithParagraphsAndExamples) {
  AppInfo app;
  app.name = "tool";
  app.flags = {{"print", 0, "Prints.", false, true}};
  app.manSections = {
      {"Shell integration", "First -p paragraph\nwrapped.\n\n  eval \"$(tool)\"\n    .indented\n\nLast."},
      {"See also", "more"},
  };
  const std::string page = ManPage(app);
  // An unlisted flag is described like any other.
  EXPECT_NE(page.find(".TP\n\\fB\\-\\-print\\fR\nPrints.\n"), std::string::npos) << page;
  const std::string want =
      ".SH \"SHELL INTEGRATION\"\n"
      "First \\-p paragraph\nwrapped.\n"
      ".PP\n.RS\n.nf\neval \"$(tool)\"\n\\&  .indented\n.fi\n.RE\n"
      ".PP\nLast.\n"
      ".SH \"SEE ALSO\"\nmore\n";
  EXPECT_TRUE(page.ends_with(want)) << page;
}

TEST(ManPage, NameLineWithoutSummaryIsTheNameAlone) {
  AppInfo app;
  app.name = "tool";
  EXPECT_NE(ManPage(app).find(".SH NAME\ntool\n.SH SYNOPSIS\n"), std::string::npos) << ManPage(app);
}

}  // namespace
}  // namespace flags
