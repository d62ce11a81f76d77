/*
 * Checks three address functions on tables of inputs and expected results: whether an address is
 * relative, what a relative one resolves to against a base, and which local path an address names.
 */
#include "git/url.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RelativeUrl, Recognised) {
  EXPECT_TRUE(git::IsRelativeUrl("../x.git"));
  EXPECT_TRUE(git::IsRelativeUrl("./x"));
  EXPECT_FALSE(git::IsRelativeUrl("x"));
  EXPECT_FALSE(git::IsRelativeUrl("/srv/x"));
  EXPECT_FALSE(git::IsRelativeUrl("https://h/x"));
  // Three dots are an ordinary name, not a step up.
  EXPECT_FALSE(git::IsRelativeUrl(".../x"));
}

TEST(RelativeUrl, ResolvedAgainstTheSuperprojectRemote) {
  struct Case {
    const char* base;
    const char* relative;
    const char* resolved;
  } cases[] = {
      {"file:///t/super.git", "../x.git", "file:///t/x.git"},
      {"file:///t/super", "../x", "file:///t/x"},
      {"file:///t/super/", "../x", "file:///t/x"},  // trailing "/" ignored
      {"file:///t/a/super", "../../x", "file:///t/x"},
      {"file:///t/super", "./x", "file:///t/super/x"},
      {"file:///t/super", "./../x", "file:///t/x"},
      {"file:///super", "../../../x", "file:///x"},  // never above the root
      {"https://host/org/super.git", "../x.git", "https://host/org/x.git"},
      {"https://host", "../x", "https://host/x"},  // the host stays
      {"git@host:org/super.git", "../x.git", "git@host:org/x.git"},
      {"git@host:super.git", "../x.git", "git@host:x.git"},
      {"/srv/super", "../x", "/srv/x"},
      {"/srv/super", "../../../x", "/x"},
      {"super", "../x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(git::ResolveRelativeUrl(c.base, c.relative), c.resolved) << c.base << " + " << c.relative;
  }
}

// Only the scheme is taken off a file address, so its path keeps the leading "/". A bare name such
// as "pages" gets the same answer as a remote address.
TEST(LocalPath, AbsolutePathsAndFileAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/srv/pages", "/srv/pages"},
      {"file:///srv/pages", "/srv/pages"},
      {"https://host/pages.git", ""},
      {"git@host:pages.git", ""},
      {"pages", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(git::LocalPath(url), want) << url;
}

}  // namespace
