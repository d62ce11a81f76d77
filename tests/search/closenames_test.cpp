#include "search/closenames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace search {
namespace {

TEST(EditDistance, Table) {
  struct Case {
    std::string_view a, b;
    std::size_t d;
  };
  const Case cases[] = {
      {"", "", 0},          {"tar", "tar", 0},   {"tarr", "tar", 1},     {"tar", "", 3},
      {"dokcer", "docker", 1},                   // a swap of neighbours is one edit
      {"git-comit", "git-commit", 1},            {"kitten", "sitting", 3},
      {"ab", "ba", 1},      {"abc", "ca", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.d) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.d) << c.b << " / " << c.a;
  }
}

TEST(CloseNames, ClosestFirstAtMostThree) {
  const std::vector<std::string> names = {"tar", "tac", "tail", "tr", "bar", "star", "git-commit",
                                          "git-config", "docker", "Tar", "tar", "n", "$"};
  struct Case {
    std::string_view typed;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"tarr", {"Tar", "tar"}},                    // one edit away, in byte order; "star" is two
      {"git-comit", {"git-commit", "git-config"}},  // the second is 2 edits away
      {"dokcer", {"docker"}},
      {"DOKCER", {"docker"}},                      // case is ignored
      {"qqqqqqqq", {}},                            // nothing close
      {"", {}},
      {"tar", {"bar", "star", "tac"}},             // the name itself is never offered
      {std::string(200, 't'), {}},                 // too long to compare
      {" ", {}},                                   // every edit away from a blank
      {"m", {}},                                   // as is "n" from "m"
      {"tz", {"tr"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloseNames(c.typed, names), c.want) << c.typed;
  }
  EXPECT_EQ(CloseNames("tarr", names, 1), (std::vector<std::string>{"Tar"}));
}

}  // namespace
}  // namespace search
