// fuzz-sources: src/fuzzy/fuzzy.cpp src/fuzzy/casefold.cpp src/base/utf8.cpp
//
// Random patterns and texts through the fuzzy matcher: no crash; offsets
// ascending, inside the text and at character boundaries; the same match,
// score and offsets as a plain transcription of the scoring walk over
// decoded characters; the matcher's order; and narrowing a search by a
// longer pattern gives the fresh result. Links with -lutf8proc.
//
// Input: the first byte's low 3 bits give the pattern's length in bytes
// (1 to 8), then the pattern, then the texts separated by "\n".
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzzy/casefold.h"
#include "fuzzy/fuzzy.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using i128 = __int128;

std::int64_t clamp(i128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

struct Char {
  char32_t cp;
  std::size_t off;
};

std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  for (std::size_t j = 0; j < s.size();) {
    const base::Rune r = base::DecodeRune(s, j);
    out.push_back({r.cp, j});
    j += r.len;
  }
  return out;
}

bool sep(char32_t c) { return c == '/' || c == '-' || c == '_' || c == ' ' || c == '.' || c == '\\'; }
bool lower(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL; }
bool upper(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU; }

struct RefResult {
  std::optional<std::int64_t> score;
  std::vector<std::size_t> offsets;
};

// The walk as written down: one step per character, look-ahead included.
RefResult reference(std::string_view pattern, std::string_view text) {
  const std::vector<Char> pat = decode(pattern);
  const std::vector<Char> t = decode(text);
  const std::size_t m = pat.size();
  std::size_t k = 0;
  std::int64_t best = -1, cand = -1, bonus = 0, total = 0;
  std::optional<char32_t> prev;
  std::int64_t prevOff = 0;
  std::vector<std::size_t> placed;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i].cp;
    const auto j = static_cast<std::int64_t>(t[i].off);
    if (k < m && fuzzy::EqualFold(c, pat[k].cp)) {
      std::int64_t score = 0;
      if (j == 0) score += 10;
      if (prev && lower(*prev) && upper(c)) score += 20;
      if (j > 0 && prev && sep(*prev)) score += 20;
      if (!placed.empty() && static_cast<std::int64_t>(placed.back()) == prevOff) {
        const std::int64_t b = clamp(i128(2) * bonus + 5);
        bonus = clamp(i128(bonus) + b);
        score = clamp(i128(score) + b);
      }
      if (score > best) {
        best = score;
        cand = j;
      }
    }
    const bool nextNone = i + 1 == t.size();
    const bool nextIsP = !nextNone && k + 1 < m && fuzzy::EqualFold(t[i + 1].cp, pat[k + 1].cp);
    if (cand >= 0 && k < m && (nextIsP || nextNone)) {
      if (placed.empty()) best = clamp(i128(best) + std::max<std::int64_t>(-5 * cand, -15));
      total = clamp(i128(total) + best);
      placed.push_back(static_cast<std::size_t>(cand));
      best = -1;
      ++k;
    }
    prev = c;
    prevOff = j;
  }
  if (m == 0 || k < m) return {};
  total = clamp(i128(total) + static_cast<std::int64_t>(placed.size()) -
                static_cast<std::int64_t>(text.size()));
  return {total, placed};
}

class Texts : public fuzzy::Source {
 public:
  std::vector<std::string_view> texts;
  std::size_t Len() const override { return texts.size(); }
  std::string_view String(std::size_t i) const override { return texts[i]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t plen = std::min<std::size_t>((data[0] & 7) + 1, size - 1);
  const std::string_view pattern = in.substr(1, plen);
  const std::string_view rest = in.substr(1 + plen);

  Texts texts;
  for (std::size_t start = 0;;) {
    const std::size_t nl = rest.find('\n', start);
    texts.texts.push_back(rest.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  const fuzzy::Pattern p(pattern);
  for (const std::string_view text : texts.texts) {
    std::vector<std::size_t> offsets;
    const auto score = fuzzy::ScoreText(p, text, offsets);
    const RefResult ref = reference(pattern, text);
    check(score == ref.score);
    if (!score) {
      check(offsets.empty());
      continue;
    }
    check(offsets == ref.offsets);
    check(offsets.size() == p.Len());
    std::vector<bool> boundary(text.size() + 1, false);
    for (const Char& c : decode(text)) boundary[c.off] = true;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      check(offsets[i] < text.size());
      check(boundary[offsets[i]]);
      if (i > 0) check(offsets[i - 1] < offsets[i]);
    }
    const std::vector<int> chars = fuzzy::CharIndexes(text, offsets);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      int before = 0;
      for (const Char& c : decode(text)) before += c.off < offsets[i];
      check(chars[i] == before);
    }
  }

  // The order of Find, and narrowing from the pattern's first character.
  const std::vector<fuzzy::Match> found = fuzzy::Find(pattern, texts);
  for (std::size_t i = 1; i < found.size(); ++i) {
    const auto& a = found[i - 1];
    const auto& b = found[i];
    check(a.Score > b.Score || (a.Score == b.Score && a.Index > b.Index));
  }
  const std::size_t firstLen = base::DecodeRune(pattern).len;
  const fuzzy::Pattern head(pattern.substr(0, firstLen));
  check(p.StartsWith(head));
  const fuzzy::Hits fresh = fuzzy::ScoreAll(p, texts);
  const fuzzy::Hits narrowed = fuzzy::Rescore(p, texts, fuzzy::ScoreAll(head, texts));
  check(fresh.hits.size() == narrowed.hits.size() && fresh.hits.size() == found.size());
  for (std::size_t i = 0; i < fresh.hits.size(); ++i) {
    check(fresh.hits[i].index == narrowed.hits[i].index);
    check(fresh.hits[i].score == narrowed.hits[i].score);
    const auto x = fresh.Offsets(fresh.hits[i]);
    const auto y = narrowed.Offsets(narrowed.hits[i]);
    check(std::equal(x.begin(), x.end(), y.begin(), y.end()));
  }
  return 0;
}
