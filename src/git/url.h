// Repository and submodule addresses.
#pragma once

#include <string>
#include <string_view>

namespace git {

// Whether a submodule address is relative to its superproject's remote:
// it starts with "./" or "../".
bool IsRelativeUrl(std::string_view url);

// Resolves a relative submodule address against the superproject's remote
// address as git does: each leading "../" drops the last path element of
// base (trailing slashes ignored), "./" drops nothing, and the rest is
// appended after a "/". Scheme and host are never dropped.
// ("file:///t/super.git", "../x.git") gives "file:///t/x.git".
std::string ResolveRelativeUrl(std::string_view base, std::string_view relative);

// The local path an address names: an absolute path itself, or the path of
// a "file:///..." address; empty for anything else.
std::string LocalPath(std::string_view url);

}  // namespace git
