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

// Reads every "*.md" file of dir (ending in "/"); returns the bytes read.
inline std::size_t ReadDirFloor(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  std::size_t total = 0;
  char buf[4096];
  for (const auto& n : names) {
    if (n.size() < 3 || !n.ends_with(".md")) continue;
    const int fd = open((dir + n).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) total += static_cast<std::size_t>(got);
    close(fd);
  }
  return total;
}

// The floor of reading what a list over several page directories shows:
// each directory (ending in "/") listed once, and every "*.md" name read
// from the first directory that has it, one thread. Returns the bytes.
inline std::size_t ReadFirstOfDirsFloor(const std::vector<std::string>& dirs) {
  std::unordered_set<std::string> seen;
  std::size_t total = 0;
  char buf[4096];
  for (const std::string& dir : dirs) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
      if (n.size() < 3 || !n.ends_with(".md") || !seen.insert(n).second) continue;
      const int fd = open((dir + n).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ssize_t got;
      while ((got = read(fd, buf, sizeof buf)) > 0) total += static_cast<std::size_t>(got);
      close(fd);
    }
  }
  return total;
}

}  // namespace benchtree
