/*
 * Checks how a language code becomes a pages folder name and in what order MakeRoots lists its
 * roots. Lists are compared whole, so a root added, dropped or moved fails the test.
 */
#include "pages/roots.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pages::Root;

TEST(LanguageFolder, EnglishIsThePlainFolder) {
  EXPECT_EQ(pages::LanguageFolder(""), "pages");
  EXPECT_EQ(pages::LanguageFolder("de"), "pages.de");
  EXPECT_EQ(pages::LanguageFolder("pt_BR"), "pages.pt_BR");
}

TEST(MakeRoots, OwnPagesThenEachLanguageItsPlatformBeforeCommon) {
  const std::vector<std::string> languages = {"pt_BR", "pt", ""};
  const auto roots = pages::MakeRoots(languages, "linux", "/r", "/o/pages/");
  // Own pages appear once, ahead of the languages, not once for each language, and the slash
  // ending "/o/pages/" is gone from the second field.
  const std::vector<Root> want = {
      {"/o/pages/linux/", "/o/pages", "", "linux", true},
      {"/o/pages/common/", "/o/pages", "", "common", true},
      {"/r/pages.pt_BR/linux/", "/r", "pt_BR", "linux", false},
      {"/r/pages.pt_BR/common/", "/r", "pt_BR", "common", false},
      {"/r/pages.pt/linux/", "/r", "pt", "linux", false},
      {"/r/pages.pt/common/", "/r", "pt", "common", false},
      {"/r/pages/linux/", "/r", "", "linux", false},
      {"/r/pages/common/", "/r", "", "common", false},
  };
  EXPECT_EQ(roots, want);
}

TEST(MakeRoots, NoOwnFolderAndAnUnrecognisedPlatform) {
  const std::vector<std::string> english = {""};
  const auto roots = pages::MakeRoots(english, std::nullopt, "/r", "");
  // With no platform its root keeps its place with an empty path, so common is still at index 1.
  const std::vector<Root> want = {
      {"", "/r", "", "", false},
      {"/r/pages/common/", "/r", "", "common", false},
  };
  EXPECT_EQ(roots, want);
  EXPECT_FALSE(pages::IsCommon(roots[0]));
  EXPECT_TRUE(pages::IsCommon(roots[1]));
}

}  // namespace
