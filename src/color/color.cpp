/*
 * Encodes SGR groups and holds the process-wide answer on colour. Wrap consults that answer and
 * falls back to plain text, while Group and AppendOpener encode whatever it is.
 */
#include "color/color.h"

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
  return isatty(fd) == 1;
}

namespace {

// The outcome of the rule, decided at the first call.
bool& EnabledFlag() {
  // A function-local static, so later changes to TERM or NO_COLOR have no effect on it.
  static bool enabled = RuleFor(STDOUT_FILENO);
  return enabled;
}

}  // namespace

bool Enabled() { return EnabledFlag(); }

void SetEnabledForTesting(bool enabled) { EnabledFlag() = enabled; }

void AppendOpener(std::string& out, std::span<const std::int64_t> params, bool resetFirst) {
  out += std::string_view("\x1b[");
  if (resetFirst) out += '0';
  for (std::size_t i = 0; i < params.size(); ++i) {
    // The leading 0 counts as a parameter: 1 and 31 with resetFirst give "\x1b[0;1;31m", without
    // it "\x1b[1;31m".
    if (i > 0 || resetFirst) out += ';';
    const fmt::format_int n(params[i]);
    out.append(n.data(), n.size());
  }
  out += 'm';
}

std::string Group(std::string_view text, std::initializer_list<std::int64_t> params) {
  std::string out;
  AppendOpener(out, std::span<const std::int64_t>(params.begin(), params.size()));
  out += text;
  out += kReset;
  return out;
}

std::string Wrap(std::string_view text, int attr) {
  if (!Enabled()) return std::string(text);
  return Group(text, {attr});
}

}  // namespace color
