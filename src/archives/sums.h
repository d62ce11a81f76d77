// The list of published archives and their SHA-256 sums ("sha256sums": one
// "<hex digest>  <file name>" line per archive), and which page tree each
// archive unpacks into. The same format records, beside the pages, the
// sums the pages came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace archives {

struct Sum {
  std::string digest;  // 64 lower-case hex digits
  std::string file;    // "pages.zip", "pages.de.zip", ...
};

// The page tree an archive fills: "pages.zip" gives "pages", "pages.de.zip"
// "pages.de", "pages.pt_BR.zip" "pages.pt_BR"; none for any other name
// (the language must be letters and digits with at most one "_", up to 16
// characters).
std::optional<std::string> TreeFor(std::string_view file);

// The archive of a language as the language list names it: "" (English)
// gives "pages.zip", "de" "pages.de.zip".
std::string ArchiveFor(std::string_view language);

// The sums of text, in its order. Blank lines are skipped, a "*" before the
// name (binary mode) is dropped, digits may be upper case. Lines whose name
// is no archive (see TreeFor) are skipped. A line that is not "<64 hex
// digits><blanks><name>", or a name given twice, fails with "line <n> of
// <what> is not a sum" or "<what> names <file> twice".
base::Result<std::vector<Sum>> ParseSums(std::string_view text, std::string_view what);

// The sums as ParseSums reads them back.
std::string FormatSums(const std::vector<Sum>& sums);

// The sum of file in sums, or none.
const Sum* Find(const std::vector<Sum>& sums, std::string_view file);

}  // namespace archives
