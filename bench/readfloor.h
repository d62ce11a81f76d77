// The floor of reading a page tree: list one directory, sort the names, then
// open, read and close every "*.md" file in it with plain system calls on
// one thread. Shared by the page benchmark and the whole-process scripts.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace benchtree {

// Opens, reads and closes one file; returns the bytes read (0 when it
// cannot be opened).
inline std::size_t ReadFileFloor(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t total = 0;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) total += static_cast<std::size_t>(got);
  close(fd);
  return total;
}

// The names in dir, sorted; none when it cannot be listed.
inline std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Reads every "*.md" file of dir (ending in "/"); returns the bytes read.
inline std::size_t ReadDirFloor(const std::string& dir) {
  std::size_t total = 0;
  for (const auto& n : SortedEntries(dir)) {
    if (n.size() < 3 || !n.ends_with(".md")) continue;
    total += ReadFileFloor(dir + n);
  }
  return total;
}

// The floor of reading what a list over several page directories shows:
// each directory (ending in "/") listed once, and every "*.md" name read
// from the first directory that has it, one thread. Returns the bytes.
inline std::size_t ReadFirstOfDirsFloor(const std::vector<std::string>& dirs) {
  std::unordered_set<std::string> seen;
  std::size_t total = 0;
  for (const std::string& dir : dirs) {
    for (const auto& n : SortedEntries(dir)) {
      if (n.size() < 3 || !n.ends_with(".md") || !seen.insert(n).second) continue;
      total += ReadFileFloor(dir + n);
    }
  }
  return total;
}

}  // namespace benchtree
