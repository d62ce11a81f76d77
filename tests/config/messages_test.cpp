#include "config/messages.h"

#include <gtest/gtest.h>

#include "color/color.h"

namespace {

TEST(Logo, EveryArtLineIsThirtyColumns) {
  for (std::string_view line : config::kLogoArt) {
    EXPECT_EQ(line.size(), config::kLogoWidth) << "[" << line << "]";
    for (char c : line) {
      EXPECT_NE(std::string_view(" /\\_,").find(c), std::string_view::npos)
          << "unexpected '" << c << "' in [" << line << "]";
    }
  }
}

TEST(Logo, TwoPiecesInCyanAndBrightBlue) {
  std::string top = "\n" + std::string(config::kLogoArt[0]) + "\n" + std::string(config::kLogoArt[1]) +
                    "\n" + std::string(config::kLogoArt[2]);
  std::string bottom = "\n" + std::string(config::kLogoArt[3]) + "\n" +
                       std::string(config::kLogoArt[4]) + "\n" + std::string(30, ' ') + "\n";
  EXPECT_EQ(config::ColorLogo(), color::Wrap(top, color::kCyan) + color::Wrap(bottom, color::kBrightBlue));
  if (!color::Enabled()) {
    EXPECT_EQ(config::ColorLogo(), top + bottom);
  }
}

}  // namespace
