/*
 * Turns a command word into a path by trying the directories of PATH in order, and words the error
 * for a path that then fails to start.
 */
#include "process/lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/quote.h"

namespace process {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Checks the effective user and group, as exec does, where plain access would use the real ones.
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string searchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  // With no buffer, confstr returns the size needed, NUL included, or 0 when there is no value.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  if (fallback.empty()) return "/bin:/usr/bin";
  confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.pop_back();  // the terminating NUL
  return fallback;
}

}  // namespace

base::Result<std::string> LookPath(std::string_view word) {
  // Returned unchecked; a missing file shows up when it is started.
  if (word.find('/') != std::string_view::npos) return std::string(word);
  const std::string path = searchPath();
  std::string_view rest = path;
  while (true) {
    // "/bin::/usr/bin" gives "/bin", ".", "/usr/bin". Without a colon, substr takes all that is
    // left.
    const std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate(dir);
    candidate += '/';
    candidate += word;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return base::Fail("exec: " + base::Quote(word) + ": executable file not found in $PATH");
}

base::Error StartError(std::string_view path, int errnum) {
  if (errnum == EACCES) {
    // execve says "permission denied" for a directory; say what it is.
    struct stat st {};
    if (stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) errnum = EISDIR;
  }
  return base::Error("exec: " + base::Quote(path) + ": " + base::SysMessage(errnum),
                     base::ErrorKind::System, errnum);
}

}  // namespace process
