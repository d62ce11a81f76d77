/*
 * Reads an arguments file into memory under a size limit, then cuts its text into words.
 * ReadArgsFile does the input and error wording, and SplitArgsText works on the text alone.
 */
#include "flags/argfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/quote.h"
#include "base/readfile.h"
#include "base/uniquefd.h"

namespace flags {

std::vector<std::string> SplitArgsText(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Taken before end is adjusted for a last line without a break. Since next lands just past the
    // break, "a\n" gives one word, while "a\n\nb" gives "a", an empty word and "b".
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only a '#' in the first column skips a line; " #x" is kept whole, space included.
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
  const auto got = base::ReadBounded(fd.get(), text, kMaxArgsFileBytes);
  if (!got) {
    return base::Fail("failed to read arguments from " + base::Quote(path) + ": " +
                      got.error().Message());
  }
  if (got->over) {
    return base::Fail("failed to read arguments from " + base::Quote(path) +
                      ": the file is larger than 1 MiB");
  }
  text.resize(got->size);
  return SplitArgsText(text);
}

}  // namespace flags
