// Finding pages in the local clone: RepoDir/pages/common/<name>.md first,
// then RepoDir/pages/<platform>/<name>.md.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pages/page.h"

namespace pages {

// Page files are read up to this size: real pages are a few KiB.
inline constexpr std::size_t kMaxPageBytes = std::size_t{1} << 20;

// The page named by the words joined with "-". A page in neither directory
// gives "This page (<name>) doesn't exist yet!\nSubmit new pages here: "
// and the repository's web address, the name shown with base::SafeText. A
// name holding a NUL byte names no page. A page file over kMaxPageBytes
// gives "the page <path> is larger than 1 MiB" instead.
//
// The repository is outside input, so a file is read as a page only when
// it is a regular file (links followed) that lies inside the repository
// directory, or exactly the file the words name with no link followed
// (words with ".." are the user's own). FIFOs, devices and links that lead
// out of the repository count as missing; nothing blocks on opening.
base::Result<PageRef> Read(std::span<const std::string> words);

// The page from the common directory, or the error of the failed read.
base::Result<PageRef> queryCommon(const std::string& name);

// The page from the platform directory, or the error of the failed read.
// Asks OSName: an unrecognised platform gives its notice.
base::Result<PageRef> queryOS(const std::string& name);

// A page picked uniformly from the names listed in the common and then the
// platform directory (a name in both counts twice), read with Read.
base::Result<PageRef> QueryRandom();

// The page "Search All" with the tips of every page: the common pages in
// file-name order (PageNameLess), then the platform pages the common
// directory does not have, in file-name order. Each name contributes once, read as Read reads it; pages
// that cannot be read are skipped. Never fails.
base::Result<PageRef> ReadAll();

// RepoDir + "/pages/common/" and RepoDir + "/pages/" + platform + "/".
std::string CommonDir();
std::string PlatformDir(const std::string& platform);

// Whether page name a sorts before b by their file names, ".md" included
// (byte order): "git-add" before "git", as "git-add.md" < "git.md".
bool PageNameLess(std::string_view a, std::string_view b);

// Names of the *.md entries of a directory without ".md", sorted by
// PageNameLess; an error when the directory cannot be listed.
base::Result<std::vector<std::string>> ListPageNames(const std::string& dir);

}  // namespace pages
