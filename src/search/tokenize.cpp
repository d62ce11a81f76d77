#include "search/tokenize.h"

#include <algorithm>
#include <array>

#include <utf8proc.h>

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace search {

namespace {

bool isWordRune(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

}  // namespace

std::size_t NextWord(std::string_view text, std::size_t pos, std::string& word) {
  word.clear();
  const std::size_t n = text.size();
  bool in = false;
  while (pos < n) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      const bool upper = c >= 'A' && c <= 'Z';
      if (letter || upper) {
        in = true;
        if (word.size() < kMaxWordBytes) word.push_back(upper ? static_cast<char>(c + 32) : static_cast<char>(c));
      } else if (in) {
        return pos;
      }
      ++pos;
      continue;
    }
    const base::Rune r = base::DecodeRune(text, pos);
    if (r.valid && isWordRune(r.cp)) {
      in = true;
      std::string folded;
      base::AppendRune(folded, fuzzy::SimpleFold(r.cp));
      if (word.size() + folded.size() <= kMaxWordBytes) word += folded;
    } else if (in) {
      return pos;
    }
    pos += std::max<std::size_t>(r.len, 1);
  }
  return in ? n : std::string_view::npos;
}

bool IsStopWord(std::string_view word) {
  static constexpr std::array<std::string_view, 34> kWords = {
      "a",    "about", "an",   "and",  "any", "are",  "as",   "at",   "be",
      "been", "by",    "do",   "does", "for", "from", "has",  "have", "how",
      "i",    "in",    "into", "is",   "it",  "its",  "my",   "of",   "on",
      "or",   "that",  "the",  "this", "to",  "with", "your"};
  return std::binary_search(kWords.begin(), kWords.end(), word);
}

}  // namespace search
