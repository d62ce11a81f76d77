#include "base/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/uniquefd.h"
#include "base/writeall.h"

namespace base {

namespace {

// Whether name is a new file ReplaceFile makes for the file named file:
// that name, ".", and the six letters or digits mkostemp puts in.
bool IsNewFileOf(std::string_view name, std::string_view file) {
  if (name.size() != file.size() + 7 || !name.starts_with(file) || name[file.size()] != '.') {
    return false;
  }
  for (const char c : name.substr(file.size() + 1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A new file untouched for this long, and not locked, was left by a
// writer that died: a live writer writes it through, then renames it.
constexpr time_t kLeftoverSeconds = 60;

// Removes the new files of earlier writers of path that no writer holds
// any more: a writer locks its file while it writes it, so a file whose
// lock can be had and that nobody wrote for a while (a writer between
// making its file and locking it, or between closing and renaming it, is
// in the middle of its work) was left by a writer that died. Only regular
// files of the user's own are touched.
void RemoveLeftovers(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string_view name = std::string_view(path).substr(slash + 1);
  DirStream d(::opendir(path.substr(0, slash + 1).c_str()));
  if (!d) return;
  const int dir = ::dirfd(d.get());
  while (const dirent* e = ::readdir(d.get())) {
    if (!IsNewFileOf(e->d_name, name)) continue;
    UniqueFd fd(::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_mtime > ::time(nullptr) - kLeftoverSeconds || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    // Still the file locked (not renamed or replaced since it was opened)?
    struct stat now {};
    if (::fstatat(dir, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev) {
      (void)::unlinkat(dir, e->d_name, 0);
    }
  }
}

}  // namespace

Status ReplaceFile(const std::string& path, std::string_view bytes) {
  RemoveLeftovers(path);
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return Fail(SysError(errno));
  // Whatever goes wrong from here, the new file goes again.
  struct Remove {
    const std::string* path;
    ~Remove() {
      if (path != nullptr) ::unlink(path->c_str());
    }
  } remove{&temp};
  // Held until the file is closed: while it is, no other writer takes the
  // file for a leftover.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Fail(SysError(errno));
  if (auto written = WriteAll(fd.get(), bytes); !written) return written;
  // A delayed write error (a full disk on some file systems) shows here.
  if (::close(fd.release()) != 0) return Fail(SysError(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return Fail(SysError(errno));
  remove.path = nullptr;
  return {};
}

}  // namespace base
