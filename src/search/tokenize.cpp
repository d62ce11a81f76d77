/*
 * Splits text into folded words and derives program names from command lines. NextWord is a
 * scanner without state: the caller passes back the position it returned, and the word buffer is
 * reused between calls. ASCII is handled inline, other bytes are decoded and classified by Unicode
 * category. Programs cuts a command at shell separators and passes the leading words of each part
 * through nameLike and ProgramName, so they take the same form as page names.
 */
#include "search/tokenize.h"

#include <algorithm>
#include <array>

#include <utf8proc.h>

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace search {

namespace {

// Letters, marks and numbers. Marks count so that a letter followed by a combining accent stays
// one word.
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
        // Past the limit the bytes are dropped but still consumed, so the rest of a long word does
        // not come back as a second word.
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
      // A folded character is added whole or not at all, so the word never ends inside a UTF-8
      // sequence.
      if (word.size() + folded.size() <= kMaxWordBytes) word += folded;
    } else if (in) {
      return pos;
    }
    // Steps at least one byte, so the loop moves on whatever length the decoder reports.
    pos += std::max<std::size_t>(r.len, 1);
  }
  // A word that runs to the end returns n; the next call, starting there, returns npos.
  return in ? n : std::string_view::npos;
}

bool IsStopWord(std::string_view word) {
  // Binary search needs this list in byte order, and the array size must equal the number of
  // words: spare empty entries at the end would break the order.
  static constexpr std::array<std::string_view, 34> kWords = {
      "a",    "about", "an",   "and",  "any", "are",  "as",   "at",   "be",
      "been", "by",    "do",   "does", "for", "from", "has",  "have", "how",
      "i",    "in",    "into", "is",   "it",  "its",  "my",   "of",   "on",
      "or",   "that",  "the",  "this", "to",  "with", "your"};
  return std::binary_search(kWords.begin(), kWords.end(), word);
}

bool IsFiller(std::string_view word) {
  static constexpr std::array<std::string_view, 28> kWords = {
      "all",   "am",  "another", "can",  "each",  "every", "just", "many", "me",    "much",
      "other", "our", "so",      "some", "than",  "their", "them", "then", "there", "they",
      "was",   "we",  "were",    "what", "where", "which", "why",  "you"};
  return std::binary_search(kWords.begin(), kWords.end(), word);
}

std::string ProgramName(std::string_view pageName) {
  std::string out(pageName);
  for (char& c : out) {
    if (c == ' ') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

namespace {

// Whether a word of a command can be a program's or subcommand's name.
bool nameLike(std::string_view w) {
  // A leading "-" marks an option, not a subcommand. Braces and slashes are missing from the set
  // below, so "{{file}}" and paths are refused.
  if (w.empty() || w.front() == '-' || w.size() > kMaxWordBytes) return false;
  return std::all_of(w.begin(), w.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '+' || static_cast<unsigned char>(c) >= 0x80;
  });
}

}  // namespace

void Programs(std::string_view command, std::vector<std::string>& out) {
  out.clear();
  const auto separator = [](char c) {
    return c == '|' || c == ';' || c == '&' || c == '(' || c == ')' || c == '`';
  };
  std::size_t pos = 0;
  while (pos < command.size()) {
    std::size_t end = pos;
    while (end < command.size() && !separator(command[end])) ++end;
    const std::string_view part = command.substr(pos, end - pos);
    // Skips the separator; "&&" therefore gives an empty part, which yields no words.
    pos = end + 1;
    // Its first two words past the ones that only set up the run.
    std::string_view words[2];
    std::size_t n = 0;
    for (std::size_t at = 0; at < part.size() && n < 2;) {
      while (at < part.size() && part[at] == ' ') ++at;
      std::size_t stop = at;
      while (stop < part.size() && part[stop] != ' ') ++stop;
      const std::string_view w = part.substr(at, stop - at);
      at = stop;
      if (w.empty()) break;
      // Applies only before the first word is found: "A=1 sudo git commit" gives "git" and
      // "commit".
      if (n == 0 &&
          (w == "sudo" || w == "doas" || w == "exec" || w.find('=') != std::string_view::npos))
        continue;
      words[n++] = w;
    }
    if (n == 0 || !nameLike(words[0])) continue;
    out.push_back(ProgramName(words[0]));
    // out.back() is the program just added, so "git commit | less" yields "git", "git-commit" and
    // "less".
    if (n == 2 && nameLike(words[1])) out.push_back(out.back() + "-" + ProgramName(words[1]));
  }
}

}  // namespace search
