// A plain, slow fuzzy matcher written straight from the walk the scores
// describe: every character decoded, every step taken in order, no skipping,
// every sum saturating. Tests and the fuzz target compare the real matcher
// with it.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace fuzzymodel {

struct Result {
  std::optional<std::int64_t> score;  // none when the text does not match
  std::vector<std::size_t> offsets;   // byte offsets of the placed characters
};

inline std::int64_t Sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// The characters of s with their byte offsets; a bad byte is U+FFFD.
inline std::vector<std::pair<char32_t, std::size_t>> Decode(std::string_view s) {
  std::vector<std::pair<char32_t, std::size_t>> out;
  for (std::size_t j = 0; j < s.size();) {
    const base::Rune r = base::DecodeRune(s, j);
    out.push_back({r.cp, j});
    j += r.len;
  }
  return out;
}

inline Result Score(std::string_view pattern, std::string_view text) {
  auto cat = [](char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); };
  auto sep = [](char32_t c) {
    return c == '/' || c == '-' || c == '_' || c == ' ' || c == '.' || c == '\\';
  };
  const auto pat = Decode(pattern);
  const auto txt = Decode(text);
  Result res;
  if (pat.empty()) return res;
  std::size_t k = 0;
  std::int64_t best = -1, cand = -1, bonus = 0, total = 0;
  std::optional<char32_t> prev;
  std::size_t prevOff = 0;
  std::vector<std::size_t> placed;
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const auto [c, j] = txt[i];
    if (k < pat.size() && fuzzy::EqualFold(c, pat[k].first)) {
      std::int64_t score = 0;
      if (j == 0) score += 10;
      if (prev && cat(*prev) == UTF8PROC_CATEGORY_LL && cat(c) == UTF8PROC_CATEGORY_LU) score += 20;
      if (j > 0 && prev && sep(*prev)) score += 20;
      if (!placed.empty() && placed.back() == prevOff && prev) {
        const std::int64_t b = Sat(Sat(bonus, bonus), 5);
        bonus = Sat(bonus, b);
        score = Sat(score, b);
      }
      if (score > best) {
        best = score;
        cand = static_cast<std::int64_t>(j);
      }
    }
    const bool hasP = k + 1 < pat.size();
    const bool hasN = i + 1 < txt.size();
    if (cand >= 0 && k < pat.size() &&
        ((hasP && hasN && fuzzy::EqualFold(txt[i + 1].first, pat[k + 1].first)) || !hasN)) {
      if (placed.empty()) best += std::max<std::int64_t>(-5 * cand, -15);
      total = Sat(total, best);
      placed.push_back(static_cast<std::size_t>(cand));
      best = -1;
      ++k;
    }
    prev = c;
    prevOff = j;
  }
  total = Sat(total, static_cast<std::int64_t>(placed.size()) - static_cast<std::int64_t>(text.size()));
  if (k >= pat.size()) {
    res.score = total;
    res.offsets = placed;
  }
  return res;
}

}  // namespace fuzzymodel
