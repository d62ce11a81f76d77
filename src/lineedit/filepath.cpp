/*
 * Completes a partly typed path from the entries of one directory. CompletePath cuts the word out
 * of the line and passes it to CompleteWord, which runs ExpandWord, then CleanPath, splits the
 * result into a directory and a name prefix, and reads the directory. Expansion has to come first,
 * so that slashes and ".." from a variable count in the cleaning and the split. A relative result
 * is opened against the process's current directory.
 */
#include "lineedit/filepath.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/uniquefd.h"
#include "base/utf8.h"

namespace lineedit {

namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string getenvOr(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

bool homeDir(std::string* home) {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') {
    *home = h;
    return true;
  }
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  // A user without an entry gives 0 with found null, so both are tested. pw_dir points into buf
  // and is copied before buf goes.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return false;
  }
  *home = found->pw_dir;
  return true;
}

// Whether name begins with prefix; `prefix` is already folded when
// ignoreCase.
bool hasPrefix(std::string_view name, std::string_view prefix, bool ignoreCase) {
  if (prefix.empty()) return true;
  if (!ignoreCase) return name.starts_with(prefix);
  // Folding changes lengths only outside ASCII: fold just enough of name.
  std::size_t take = 0;
  std::size_t chars = base::RuneCount(prefix);
  for (; take < name.size() && chars > 0; --chars) take += base::DecodeRune(name, take).len;
  return base::ToLower(name.substr(0, take)).starts_with(prefix);
}

}  // namespace

bool ExpandWord(std::string_view word, std::string* path) {
  std::string in;
  // A bare "~" or "~name" is left as it is.
  if (word.size() >= 2 && word.starts_with("~/")) {
    if (!homeDir(&in)) return false;
    in += word.substr(1);
  } else {
    in = word;
  }
  path->clear();
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] != '$' || i + 1 >= in.size()) {
      *path += in[i++];
      continue;
    }
    if (in[i + 1] == '{') {
      const std::size_t close = in.find('}', i + 2);
      if (close == std::string::npos) {
        *path += in[i++];
        continue;
      }
      *path += getenvOr(in.substr(i + 2, close - i - 2));
      // Scanning goes on after the reference, so a "$" inside a substituted value is not expanded
      // again.
      i = close + 1;
      continue;
    }
    std::size_t end = i + 1;
    while (end < in.size() && isNameChar(in[end])) ++end;
    if (end == i + 1) {
      *path += in[i++];
      continue;
    }
    *path += getenvOr(in.substr(i + 1, end - i - 1));
    i = end;
  }
  return true;
}

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with("/");
  std::vector<std::string_view> parts;
  std::size_t dotdots = 0;  // leading ".." kept in a relative path
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Beyond dotdots the last part is a real name that ".." can cancel: "a/../../b" drops a,
      // keeps the second ".." and gives "../b". Under a root the surplus is dropped, so "/../a"
      // gives "/a".
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::vector<Suggestion> CompletePath(std::string_view text, std::size_t cursor, bool ignoreCase,
                                     const EntryFilter& filter) {
  cursor = std::min(cursor, text.size());
  const std::string_view before = text.substr(0, cursor);
  const std::size_t blank = before.find_last_of(' ');
  const std::string_view word = blank == std::string_view::npos ? before : before.substr(blank + 1);
  return CompleteWord(word, ignoreCase, filter);
}

std::vector<Suggestion> CompleteWord(std::string_view word, bool ignoreCase,
                                     const EntryFilter& filter) {
  std::string path;
  if (!ExpandWord(word, &path)) return {};
  std::string dir;
  std::string prefix;
  // Tested before cleaning, which drops a trailing slash: "src/" lists src with an empty prefix,
  // while "src" lists "." for names beginning with src.
  if (path.empty() || path.ends_with("/")) {
    dir = CleanPath(path);
  } else {
    const std::string clean = CleanPath(path);
    const std::size_t slash = clean.rfind('/');
    if (slash == std::string::npos) {
      dir = ".";
      prefix = clean;
    } else {
      // "/et" has its slash at 0, where the part before it would be empty, so the root is named
      // outright.
      dir = slash == 0 ? "/" : clean.substr(0, slash);
      prefix = clean.substr(slash + 1);
    }
  }
  if (ignoreCase) prefix = base::ToLower(prefix);

  base::DirStream d(opendir(dir.c_str()));
  if (!d) return {};
  std::vector<std::string> names;
  std::size_t read = 0;
  while (read < kMaxEntries) {
    const dirent* e = readdir(d.get());
    if (e == nullptr) break;
    // Counted before the tests below, so skipped entries use up the limit too.
    ++read;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!hasPrefix(name, prefix, ignoreCase)) continue;
    if (filter && !filter(name)) continue;
    names.emplace_back(name);
  }
  // Sorting follows the limit: in a larger directory the names offered come from the entries
  // readdir gave first, not from the first by name.
  std::sort(names.begin(), names.end());
  std::vector<Suggestion> out;
  out.reserve(names.size());
  for (std::string& n : names) out.push_back(Suggestion{std::move(n), {}});
  return out;
}

}  // namespace lineedit

