#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(WithoutCredentials, RemovesUserAndPassword) {
  struct Case {
    const char* address;
    const char* shown;
  } cases[] = {
      {"https://user:secret@example.org/pages.git", "https://example.org/pages.git"},
      {"https://token@example.org/pages.git", "https://example.org/pages.git"},
      {"https://a@b:c@example.org:8443/x", "https://example.org:8443/x"},  // the last "@" ends them
      {"http://user:pw@127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"ssh://git@example.org/pages.git", "ssh://example.org/pages.git"},
      {"git@example.org:pages/vesk.git", "example.org:pages/vesk.git"},
      {"https://example.org/a@b/pages.git", "https://example.org/a@b/pages.git"},  // "@" in the path
      {"https://example.org/pages.git?x=a@b", "https://example.org/pages.git?x=a@b"},
      {"https://example.org/pages.git", "https://example.org/pages.git"},
      {"file:///srv/pages.git", "file:///srv/pages.git"},
      {"/srv/user@host/pages", "/srv/user@host/pages"},
      {"./user@x:y", "./user@x:y"},  // a path: "/" before ":"
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config::WithoutCredentials(c.address), c.shown) << c.address;
  }
}

TEST(WithoutCredentials, RemovedFromAddressesInsideAMessage) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"failed to connect to https://u:p@host/x: refused", "failed to connect to https://host/x: refused"},
      {"'http://tok@h:1' and 'https://a:b@g/y'", "'http://h:1' and 'https://g/y'"},
      {"redirect to http://h/x?u=a@b", "redirect to http://h/x?u=a@b"},
      {"mail me at user@example.org", "mail me at user@example.org"},  // not an address
      {"ends with https://u:p@", "ends with https://"},
      {"no address at all", "no address at all"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config::WithoutCredentialsIn(c.text), c.shown) << c.text;
  }
}

TEST(Addresses, DerivedFromTheBuiltInCloneAddress) {
  EXPECT_TRUE(config::kCloneAddress.starts_with("https://"));
  EXPECT_EQ(config::HelpAddress(), "github.com/vesk-pages/vesk");
  EXPECT_EQ(config::WebAddress(), "https://github.com/vesk-pages/vesk");
}

TEST(Addresses, RepositoryVariableOverridesOnlyWhatIsCloned) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string clone;
  } cases[] = {
      {nullptr, std::string(config::kCloneAddress)},
      {"", std::string(config::kCloneAddress)},  // set but empty counts as unset
      {"file:///srv/mirror", "file:///srv/mirror"},
      {"/srv/mirror", "/srv/mirror"},
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv("VESK_REPOSITORY", c.value, 1);
    } else {
      unsetenv("VESK_REPOSITORY");
    }
    EXPECT_EQ(config::CloneAddress(), c.clone) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(config::HelpAddress(), "github.com/vesk-pages/vesk");
    EXPECT_EQ(config::WebAddress(), "https://github.com/vesk-pages/vesk");
  }
  unsetenv("VESK_REPOSITORY");
}

}  // namespace
