#include "color/color.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace color {

bool RuleFor(int fd) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && noColor[0] != '\0') return false;
  termios t{};
  return ioctl(fd, TCGETS, &t) == 0;
}

namespace {

// The outcome of the rule, decided at the first call.
bool& EnabledFlag() {
  static bool enabled = RuleFor(STDOUT_FILENO);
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
