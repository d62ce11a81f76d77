// The page repository's addresses, kept in one place. The help texts and
// the not-found message are derived from the built-in clone address.
#pragma once

#include <string>
#include <string_view>

namespace config {

// The built-in git address of the page repository.
inline constexpr std::string_view kCloneAddress = "https://github.com/vesk-pages/vesk.git";

// The repository's web page: the clone address without ".git".
std::string WebAddress();

// Host and path of the repository, no scheme and no ".git", as the help
// texts of --clear-cache and --update show it.
std::string HelpAddress();

}  // namespace config
