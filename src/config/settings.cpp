#include "config/settings.h"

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

}  // namespace config
