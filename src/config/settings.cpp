#include "config/settings.h"

#include <algorithm>
#include <cstdlib>

namespace config {

namespace {

std::string_view WithoutGitSuffix(std::string_view address) {
  constexpr std::string_view suffix = ".git";
  if (address.ends_with(suffix)) address.remove_suffix(suffix.size());
  return address;
}

}  // namespace

std::string WebAddress() { return std::string(WithoutGitSuffix(kCloneAddress)); }

std::string HelpAddress() {
  std::string_view address = WithoutGitSuffix(kCloneAddress);
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  return std::string(address);
}

std::string CloneAddress() {
  const char* repository = std::getenv("VESK_REPOSITORY");
  if (repository == nullptr || *repository == '\0') return std::string(kCloneAddress);
  return repository;
}

std::string WithoutCredentialsIn(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (auto scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", from)) {
    // The authority runs to the first "/", "?", "#", quote or space after
    // the scheme; the credentials end at its last "@".
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(text.find_first_of("/?#'\" \t\r\n", start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    out += text.substr(from, start - from);
    from = at == std::string_view::npos ? start : start + at + 1;
  }
  out += text.substr(from);
  return out;
}

std::string WithoutCredentials(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return WithoutCredentialsIn(address);
  // The scp-like form user@host:path; a "/" before the ":" makes it a path.
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return std::string(address);
  const std::string_view head = address.substr(0, colon);
  if (head.find('/') != std::string_view::npos) return std::string(address);
  const auto at = head.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  return std::string(address.substr(at + 1));
}

}  // namespace config
