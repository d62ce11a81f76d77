// The page repository's addresses, kept in one place. The help texts and
// the not-found message are derived from the built-in clone address; only
// what is cloned can be redirected, with VESK_REPOSITORY.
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

// The address to clone: VESK_REPOSITORY when it is set and not empty (any
// address libgit2 clones: https, http, file://, ssh, a path), otherwise
// kCloneAddress. Reads the environment on every call.
std::string CloneAddress();

// address with any user name and password removed, fit to be shown:
// "https://u:p@host/x" gives "https://host/x", "git@host:x" gives
// "host:x". Paths are left as they are.
std::string WithoutCredentials(std::string_view address);

// text with the user name and password removed from every
// "scheme://user:password@host" address inside it (an error message that
// quotes an address).
std::string WithoutCredentialsIn(std::string_view text);

}  // namespace config
