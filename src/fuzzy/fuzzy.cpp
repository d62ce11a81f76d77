#include "fuzzy/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <limits>

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace fuzzy {

namespace {

// Folds never reach these: they mark "no pattern character" past the end.
constexpr char32_t kNoChar = 0xFFFFFFFF;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

// Decodes the character at text[j]: ASCII inline, the rest by base::DecodeRune.
inline char32_t decodeAt(std::string_view text, std::size_t j, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[j]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  const base::Rune r = base::DecodeRune(text, j);
  len = r.len;
  return r.cp;
}

inline char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return SimpleFold(c);
}

bool isLower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL;
}

bool isUpper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU;
}

bool isSeparator(char32_t c) {
  return c == '/' || c == '-' || c == '_' || c == ' ' || c == '.' || c == '\\';
}

// Whether text holds the pattern's characters in order: the cheap test that
// decides a match, before any scoring.
bool holds(const char32_t* pf, std::size_t m, std::string_view text) {
  std::size_t k = 0;
  std::size_t len;
  for (std::size_t j = 0; j < text.size(); j += len) {
    if (fold(decodeAt(text, j, len)) == pf[k] && ++k == m) return true;
  }
  return false;
}

}  // namespace

Pattern::Pattern(std::string_view text) {
  std::size_t len;
  for (std::size_t j = 0; j < text.size(); j += len) folds_.push_back(fold(decodeAt(text, j, len)));
  folds_.push_back(kNoChar);
  folds_.push_back(kNoChar);
}

bool Pattern::StartsWith(const Pattern& prefix) const {
  return prefix.Len() <= Len() &&
         std::equal(prefix.folds_.begin(), prefix.folds_.end() - 2, folds_.begin());
}

std::optional<std::int64_t> ScoreText(const Pattern& pattern, std::string_view text,
                                      std::vector<std::size_t>& offsets) {
  const std::size_t m = pattern.Len();
  const char32_t* pf = pattern.Folds().data();  // pf[m] and pf[m + 1] are kNoChar
  if (m == 0 || !holds(pf, m, text)) return std::nullopt;

  const std::size_t first = offsets.size();
  std::size_t k = 0;            // the pattern character being placed
  std::int64_t best = -1;       // the score of its best candidate
  std::int64_t cand = -1;       // that candidate's offset
  std::int64_t bonus = 0;       // the run bonus, never reset
  std::int64_t total = 0;
  std::int64_t lastPlaced = -1;
  char32_t prev = 0;
  bool hasPrev = false;
  std::int64_t prevOff = 0;

  auto place = [&] {
    if (offsets.size() == first) best = satAdd(best, cand >= 3 ? -15 : -5 * cand);
    total = satAdd(total, best);
    offsets.push_back(static_cast<std::size_t>(cand));
    lastPlaced = cand;
    best = -1;
    ++k;
  };

  std::size_t len;
  for (std::size_t j = 0; j < text.size(); j += len) {
    const char32_t c = decodeAt(text, j, len);
    const char32_t f = fold(c);
    // The look-ahead of the previous character: c could start the next
    // pattern character, so the open one is placed at its best candidate.
    if (f == pf[k + 1] && cand >= 0) place();
    if (f == pf[k]) {
      const auto off = static_cast<std::int64_t>(j);
      std::int64_t score = 0;
      if (j == 0) score += 10;
      if (hasPrev && isLower(prev) && isUpper(c)) score += 20;
      if (j > 0 && isSeparator(prev)) score += 20;
      if (offsets.size() > first && lastPlaced == prevOff) {
        const std::int64_t b = satAdd(satAdd(bonus, bonus), 5);
        bonus = satAdd(bonus, b);
        score = satAdd(score, b);
      }
      if (score > best) {
        best = score;
        cand = off;
      }
    }
    prev = c;
    hasPrev = true;
    prevOff = static_cast<std::int64_t>(j);
  }
  // The end of the text: the open pattern character is placed.
  if (cand >= 0 && k < m) place();
  if (k < m) {
    offsets.resize(first);
    return std::nullopt;
  }
  const auto placed = static_cast<std::int64_t>(m);
  const auto bytes = static_cast<std::int64_t>(text.size());
  return satAdd(total, placed - bytes);
}

namespace {

void scoreOne(const Pattern& pattern, const Source& data, std::uint32_t i, Hits& out) {
  if (auto score = ScoreText(pattern, data.String(i), out.offsets)) {
    out.hits.push_back({*score, i, static_cast<std::uint32_t>(out.hits.size())});
  }
}

}  // namespace

Hits ScoreAll(const Pattern& pattern, const Source& data) {
  Hits out;
  out.stride = pattern.Len();
  const std::size_t n = data.Len();
  for (std::size_t i = 0; i < n; ++i) scoreOne(pattern, data, static_cast<std::uint32_t>(i), out);
  return out;
}

Hits Rescore(const Pattern& pattern, const Source& data, const Hits& within) {
  Hits out;
  out.stride = pattern.Len();
  for (const Hit& h : within.hits) scoreOne(pattern, data, h.index, out);
  return out;
}

std::vector<Match> Find(std::string_view pattern, const Source& data) {
  Hits found = ScoreAll(Pattern(pattern), data);
  std::sort(found.hits.begin(), found.hits.end(), Before);
  std::vector<Match> out;
  out.reserve(found.hits.size());
  for (const Hit& h : found.hits) {
    const auto offs = found.Offsets(h);
    out.push_back({h.index, std::vector<std::size_t>(offs.begin(), offs.end()), h.score});
  }
  return out;
}

std::vector<int> CharIndexes(std::string_view text, std::span<const std::size_t> offsets) {
  std::vector<int> out;
  out.reserve(offsets.size());
  std::size_t j = 0;
  int chars = 0;
  std::size_t len;
  for (const std::size_t off : offsets) {
    for (; j < off && j < text.size(); j += len, ++chars) decodeAt(text, j, len);
    out.push_back(chars);
  }
  return out;
}

}  // namespace fuzzy
