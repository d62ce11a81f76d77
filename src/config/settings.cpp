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

std::string WithoutCredentials(std::string_view address) {
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
    // The authority runs to the first "/", "?" or "#" after the scheme; the
    // credentials end at its last "@".
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = address.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, start)) + std::string(address.substr(start + at + 1));
  }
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
