// Finding pages in the local clone: RepoDir/pages/common/<name>.md first,
// then RepoDir/pages/<platform>/<name>.md.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "pages/page.h"

namespace pages {

// The page named by the words joined with "-". A page in neither directory
// gives "This page (<name>) doesn't exist yet!\nSubmit new pages here: "
// and the repository's web address.
base::Result<PageRef> Read(std::span<const std::string> words);

// The page from the common directory, or the error of the failed read.
base::Result<PageRef> queryCommon(const std::string& name);

// The page from the platform directory, or the error of the failed read.
// Asks OSName, which may end the process.
base::Result<PageRef> queryOS(const std::string& name);

// A page picked uniformly from the names listed in the common and then the
// platform directory (a name in both counts twice), read with Read.
base::Result<PageRef> QueryRandom();

// The page "Search All" with the tips of every page: the common pages in
// name order, then the platform pages the common directory does not have,
// in name order. Each name contributes once, read as Read reads it; pages
// that cannot be read are skipped. Never fails.
base::Result<PageRef> ReadAll();

// RepoDir + "/pages/common/" and RepoDir + "/pages/" + platform + "/".
std::string CommonDir();
std::string PlatformDir(const std::string& platform);

// Names of the *.md entries of a directory without ".md", sorted bytewise;
// an error when the directory cannot be listed.
base::Result<std::vector<std::string>> ListPageNames(const std::string& dir);

}  // namespace pages
