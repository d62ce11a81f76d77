#include "color/color.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace color {

namespace {

bool Decide() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && noColor[0] != '\0') return false;
  termios t{};
  return ioctl(STDOUT_FILENO, TCGETS, &t) == 0;
}

// The outcome of the rule, decided at the first call.
bool& EnabledFlag() {
  static bool enabled = Decide();
  return enabled;
}

}  // namespace

bool Enabled() { return EnabledFlag(); }

void SetEnabledForTesting(bool enabled) { EnabledFlag() = enabled; }

std::string Wrap(std::string_view text, int attr) {
  if (!Enabled()) return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", attr, text);
}

}  // namespace color
