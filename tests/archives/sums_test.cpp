/*
 * Checks how page archive names map to trees, and how checksum lists are read, written back and
 * searched. The parser is given both sloppy but acceptable lists and broken ones. A broken list
 * must fail as a whole, with a message built from the source name the caller passes in.
 */
#include "archives/sums.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kA(64, 'a');
// The capital F is a valid hex digit, so it shows whether parsing lower-cases digests.
const std::string kB = std::string(63, 'b') + "F";

TEST(TreeFor, ArchiveNamesAndTheirTrees) {
  struct Case {
    const char* file;
    const char* tree;  // nullptr: no archive of pages
  };
  const Case cases[] = {
      {"pages.zip", "pages"},
      {"pages.de.zip", "pages.de"},
      {"pages.pt_BR.zip", "pages.pt_BR"},
      {"pages..zip", nullptr},
      {"pages.zh_.zip", nullptr},
      {"pages.a_b_c.zip", nullptr},
      {"pages.../x.zip", nullptr},
      {"pages.de/../../x.zip", nullptr},
      {"pages.tar.gz", nullptr},
      {"other.zip", nullptr},
      {"pages.verylonglanguage1.zip", nullptr},
  };
  for (const Case& c : cases) {
    const auto tree = archives::TreeFor(c.file);
    if (c.tree == nullptr) {
      EXPECT_FALSE(tree) << c.file;
    } else {
      // The fallback text makes a missing tree an ordinary mismatch instead of a read of an empty
      // optional.
      EXPECT_EQ(tree.value_or("(none)"), c.tree) << c.file;
    }
  }
  // ArchiveFor takes the bare language, not what TreeFor returns: "pt_BR" goes in here, while
  // "pages.pt_BR" comes out there.
  EXPECT_EQ(archives::ArchiveFor(""), "pages.zip");
  EXPECT_EQ(archives::ArchiveFor("pt_BR"), "pages.pt_BR.zip");
}

TEST(ParseSums, ReadsTheLinesOfSha256sum) {
  // One text mixes a CRLF ending, an empty line, the " *" marker, a tab separator and a last line
  // without a newline. index.json is well formed but no page archive, so four sums give three
  // entries.
  const std::string text = kA + "  pages.zip\r\n\n" + kB + " *pages.de.zip\n" + kA + "  index.json\n" + kA +
                           "\tpages.fr.zip";
  const auto sums = archives::ParseSums(text, "sha256sums");
  ASSERT_TRUE(sums) << sums.error().Message();
  ASSERT_EQ(sums->size(), 3u);
  EXPECT_EQ((*sums)[0].file, "pages.zip");
  EXPECT_EQ((*sums)[1].file, "pages.de.zip");
  EXPECT_EQ((*sums)[1].digest, std::string(63, 'b') + "f") << "digits are lower-cased";
  EXPECT_EQ((*sums)[2].file, "pages.fr.zip");
  const auto again = archives::ParseSums(archives::FormatSums(*sums), "state");
  ASSERT_TRUE(again);
  EXPECT_EQ(archives::FormatSums(*again), archives::FormatSums(*sums));
  // Find returns a pointer into the list it was given, so the result must not outlive that list.
  EXPECT_EQ(archives::Find(*sums, "pages.fr.zip"), &(*sums)[2]);
  EXPECT_EQ(archives::Find(*sums, "pages.it.zip"), nullptr);
}

TEST(ParseSums, MalformedListsFailNamingTheLine) {
  struct Case {
    std::string text;
    const char* message;
  };
  // A digest needs exactly 64 hex digits, then a separator and a name. In the last case the two
  // digests differ, so a repeated name alone is enough to fail.
  const Case cases[] = {
      {kA + "  pages.zip\nnot a sum at all\n", "line 2 of sha256sums is not a sum"},
      {std::string(63, 'a') + "g  pages.zip\n", "line 1 of sha256sums is not a sum"},
      {std::string(63, 'a') + "  pages.zip\n", "line 1 of sha256sums is not a sum"},
      {kA + "pages.zip\n", "line 1 of sha256sums is not a sum"},
      {kA + "  \n", "line 1 of sha256sums is not a sum"},
      {kA + "  pages.zip\n" + kB + "  pages.zip\n", "sha256sums names pages.zip twice"},
  };
  for (const Case& c : cases) {
    const auto sums = archives::ParseSums(c.text, "sha256sums");
    ASSERT_FALSE(sums) << c.text;
    EXPECT_EQ(sums.error().Message(), c.message);
  }
}

}  // namespace
