#include "flags/argfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/quote.h"
#include "base/uniquefd.h"

namespace flags {

std::vector<std::string> SplitArgsText(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with('#')) words.emplace_back(line);
    start = next;
  }
  return words;
}

base::Result<std::vector<std::string>> ReadArgsFile(const std::string& path) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return base::Fail("failed to open arguments file " + base::Quote(path) + ": " +
                      base::SysMessage(errno));
  }
  std::string text;
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return base::Fail("failed to read arguments from " + base::Quote(path) + ": " +
                        base::SysMessage(errno));
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxArgsFileBytes) {
      return base::Fail("failed to read arguments from " + base::Quote(path) +
                        ": the file is larger than 1 MiB");
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  return SplitArgsText(text);
}

}  // namespace flags
