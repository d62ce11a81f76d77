/*
 * Builds per-user folder paths from the environment and creates directory chains. UserFolder
 * touches no disk. MakeFolders works from the top down, as mkdir needs an existing parent.
 */
#include "base/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/safetext.h"

namespace base {

namespace {

std::optional<std::string> absolute(const char* value) {
  if (value == nullptr || value[0] != '/') return std::nullopt;
  // "/" alone is stripped to an empty string, so UserFolder gives "/vesk".
  std::string path = value;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Unexpected notMade(const std::string& path, int err) {
  return Fail("could not make the directory " + SafeText(path) + ": " + SysMessage(err));
}

}  // namespace

std::optional<std::string> UserFolder(const char* variable, std::string_view fallback) {
  if (auto base = absolute(std::getenv(variable))) return *base + "/vesk";
  if (auto home = absolute(std::getenv("HOME"))) {
    return home->append("/").append(fallback).append("/vesk");
  }
  return std::nullopt;
}

Status MakeFolders(const std::string& dir, mode_t mode) {
  // "/a/b" gives "/a", then "/a/b"; starting at 1 skips the root's slash.
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    // A folder that exists may say so with another error than EEXIST (EROFS
    // on a read-only file system, EACCES): whether it is one decides.
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      // Saved first, as the stat in isFolder can overwrite errno.
      const int err = errno;
      if (!isFolder(part)) return notMade(part, err);
    }
    if (slash == std::string::npos) break;
  }
  // mkdir gives EEXIST for a plain file too, so the end result is checked.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return notMade(dir, errno);
  if (!S_ISDIR(st.st_mode)) return notMade(dir, ENOTDIR);
  return {};
}

}  // namespace base
