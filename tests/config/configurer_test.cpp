#include "config/configurer.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "config/settings.h"

namespace {

TEST(PlatformFor, MapsKnownSystems) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", "linux"},         {"linux", "linux"},     {"Linux", "linux"},
      {"darwin", "osx"},     {"Darwin", "osx"},      {"DARWIN", "osx"},
      {"solaris", "sunos"},  {"windows", "windows"}, {"WINDOWS", "windows"},
      {"osx", std::nullopt}, {"OSX", std::nullopt},  {"sunos", std::nullopt},
      {" linux", std::nullopt},
  };
  for (const auto& [os, want] : cases) {
    EXPECT_EQ(config::PlatformFor(os), want) << os;
  }
}

TEST(OSName, ReadsVeskOsEachTime) {
  unsetenv("VESK_OS");
  EXPECT_EQ(config::OSName().value(), "linux");
  setenv("VESK_OS", "", 1);
  EXPECT_EQ(config::OSName().value(), "linux");
  setenv("VESK_OS", "Solaris", 1);
  EXPECT_EQ(config::OSName().value(), "sunos");
  setenv("VESK_OS", "plan9", 1);
  EXPECT_EQ(config::TryOSName(), std::nullopt);
  const auto unknown = config::OSName();
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::IsNotice(unknown.error()));
  EXPECT_EQ(unknown.error().Message(), "Operating system couldn't be recognized");
  unsetenv("VESK_OS");
}

TEST(Addresses, DerivedFromTheCloneAddress) {
  EXPECT_EQ(config::WebAddress(), "https://github.com/vesk-pages/vesk");
  EXPECT_EQ(config::HelpAddress(), "github.com/vesk-pages/vesk");
}

}  // namespace
