#include "tipindex/key.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "base/paths.h"
#include "base/readfile.h"
#include "base/uniquefd.h"

namespace tipindex {

namespace {

// Git's own files are a few dozen bytes; anything larger is no HEAD.
constexpr std::size_t kMaxSmallFile = 4096;

// The whole of a small regular file, or none.
std::optional<std::string> ReadSmall(const std::string& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string buf(kMaxSmallFile + 1, '\0');
  const auto got = base::ReadBounded(fd.get(), buf, kMaxSmallFile);
  if (!got || got->over) return std::nullopt;
  buf.resize(got->size);
  return buf;
}

// Appends one field: a tag, then the value's length and the value, so
// that no value can pass for another field.
void Field(std::string& key, std::string_view tag, std::string_view value) {
  key.append(tag).push_back(' ');
  key.append(std::to_string(value.size())).push_back(':');
  key.append(value).push_back('\n');
}

// A file's state: size, modification time to the nanosecond, inode;
// "-" when it cannot be seen.
std::string State(int result, const struct stat& st) {
  if (result != 0) return "-";
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino);
}


// A branch name as HEAD may name it: under refs/, nothing that climbs out
// of the git folder.
bool SafeRef(std::string_view ref) {
  return ref.starts_with("refs/") && ref.find("..") == std::string_view::npos &&
         ref.find('\0') == std::string_view::npos && ref.find("//") == std::string_view::npos;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// The commit HEAD stands for, as text; none when HEAD cannot be read.
std::optional<std::string> Head(const std::string& gitDir) {
  const auto head = ReadSmall(gitDir + "/HEAD");
  if (!head) return std::nullopt;
  const std::string_view h = TrimEnd(*head);
  if (!h.starts_with("ref: ")) return std::string(h);  // a detached HEAD names the commit
  const std::string_view ref = h.substr(5);
  if (!SafeRef(ref)) return std::nullopt;
  if (const auto commit = ReadSmall(gitDir + "/" + std::string(ref))) {
    return std::string(ref) + " " + std::string(TrimEnd(*commit));
  }
  // A packed branch: the packed file's state stands for it.
  return std::string(ref) + " packed " + FileState(gitDir + "/packed-refs");
}

// The name and state of every page of an own folder, in name order.
std::string OwnPages(const std::string& dir) {
  base::DirStream d(::opendir(dir.c_str()));
  if (!d) return "-";
  std::vector<std::string> lines;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name.size() < 3 || !name.ends_with(".md")) continue;
    struct stat st {};
    const int r = ::fstatat(::dirfd(d.get()), e->d_name, &st, 0);
    std::string line;
    Field(line, "page", name);
    line += State(r, st);
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out.append(l).push_back('\n');
  return out;
}

}  // namespace

std::string FileState(const std::string& path) {
  struct stat st {};
  const int r = ::stat(path.c_str(), &st);
  return State(r, st);
}

std::optional<std::string> MakeKey(const KeySource& source) {
  std::string key;
  if (const auto head = Head(source.gitDir)) {
    Field(key, "git", source.gitDir);
    Field(key, "head", *head);
    Field(key, "index", FileState(source.gitDir + "/index"));
  } else if (const auto stamp = source.stamp.empty() ? std::nullopt : ReadSmall(source.stamp)) {
    Field(key, "stamp", source.stamp);
    Field(key, "content", *stamp);
    Field(key, "state", FileState(source.stamp));
  } else {
    return std::nullopt;
  }
  for (const Folder& f : source.folders) {
    if (f.own) {
      Field(key, "own", f.dir);
      Field(key, "pages", OwnPages(f.dir));
    } else {
      Field(key, "folder", f.dir);
      Field(key, "state", FileState(f.dir));
    }
  }
  for (const std::string& w : source.words) Field(key, "word", w);
  return key;
}

std::optional<std::string> CacheFolder() {
  auto folder = base::UserFolder("XDG_CACHE_HOME", ".cache");
  if (!folder) return std::nullopt;
  return *folder + "/";
}

std::optional<std::string> IndexPath() {
  auto folder = CacheFolder();
  if (!folder) return std::nullopt;
  return *folder + "tips.index";
}

bool MakeFolders(const std::string& dir) { return base::MakeFolders(dir, 0700).has_value(); }

}  // namespace tipindex
