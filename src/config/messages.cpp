#include "config/messages.h"

#include "color/color.h"

namespace config {

std::string ColorLogo() {
  std::string top = "\n";
  top += kLogoArt[0];
  top += '\n';
  top += kLogoArt[1];
  top += '\n';
  top += kLogoArt[2];
  std::string bottom = "\n";
  bottom += kLogoArt[3];
  bottom += '\n';
  bottom += kLogoArt[4];
  bottom += '\n';
  bottom += std::string(kLogoWidth, ' ');
  bottom += '\n';
  return color::Wrap(top, color::kCyan) + color::Wrap(bottom, color::kBrightBlue);
}

void PrintLogo(std::FILE* out) {
  std::fprintf(out, "%s\n", ColorLogo().c_str());
  std::fflush(out);
}

}  // namespace config
