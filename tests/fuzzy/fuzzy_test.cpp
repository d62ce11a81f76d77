#include "fuzzy/fuzzy.h"

#include <gtest/gtest.h>

#include <utf8proc.h>

#include <algorithm>
#include <limits>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace fuzzy {
namespace {

class Texts : public Source {
 public:
  explicit Texts(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  std::size_t Len() const override { return texts_.size(); }
  std::string_view String(std::size_t i) const override { return texts_[i]; }

 private:
  std::vector<std::string> texts_;
};

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(Find, WorkedExampleOrderScoresAndOffsets) {
  const Texts texts({"xab", "ab", "a-b", "Ab", "cab"});
  struct Want {
    std::size_t index;
    std::int64_t score;
    std::vector<std::size_t> offsets;
  };
  // The separator lifts a-b; among equal scores the later item comes first.
  const std::vector<Want> want = {
      {2, 29, {0, 2}}, {3, 15, {0, 1}}, {1, 15, {0, 1}}, {4, -1, {1, 2}}, {0, -1, {1, 2}},
  };
  for (const char* pattern : {"ab", "AB", "aB"}) {
    const auto got = Find(pattern, texts);
    ASSERT_EQ(got.size(), want.size()) << pattern;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].Index, want[i].index) << pattern << " #" << i;
      EXPECT_EQ(got[i].Score, want[i].score) << pattern << " #" << i;
      EXPECT_EQ(got[i].Offsets, want[i].offsets) << pattern << " #" << i;
    }
  }
}

struct ScoreCase {
  const char* name;
  std::string text;
  std::string pattern;
  std::optional<std::int64_t> score;  // none: no match
  std::vector<std::size_t> offsets;
};

TEST(ScoreText, Cases) {
  const std::string a21(21, 'a');
  const std::string a45(45, 'a');
  const ScoreCase cases[] = {
      // The leading penalty and the unmatched cost count bytes, not characters.
      {"multi-byte before the match", "éa", "a", -12, {2}},
      // A pattern character before and after the best candidate: the last one
      // is placed at its best occurrence, not its first.
      {"last character at its best", "ab-b", "ab", 28, {0, 3}},
      {"last character after a separator", "axb-b", "ab", 27, {0, 4}},
      {"equal later candidate loses", "axbxb", "ab", 7, {0, 2}},
      // A middle character is placed as soon as the next text character could
      // start the next pattern character, at its best candidate so far.
      {"middle character at its best so far", "xa_abc", "abc", 22, {3, 4, 5}},
      {"middle character placed early", "ab-ab", "ab", 12, {0, 1}},
      {"camel case", "fooBar", "b", 0, {3}},
      {"camel case beyond ASCII", "éÉ", "é", 7, {2}},
      // Case is the letter category: Roman numeral one is upper case to
      // utf8proc_isupper but not Lu, the feminine ordinal lower case to
      // utf8proc_islower but not Ll.
      {"number is not upper case", "a\u2160", "\u2160", -8, {1}},
      {"other letter is not lower case", "\u00AA" "A", "a", -12, {2}},
      {"slash", "x/a", "a", 8, {2}},
      {"backslash", "x\\a", "a", 8, {2}},
      {"underscore", "x_a", "a", 8, {2}},
      {"dot", "x.a", "a", 8, {2}},
      {"space", "x a", "a", 8, {2}},
      {"comma is no separator", "x,a", "a", -12, {2}},
      {"kelvin sign in the text", "\u212A", "k", 8, {0}},
      {"kelvin sign in the pattern", "xk", "\u212A", -6, {1}},
      {"long s", "\u017F", "S", 9, {0}},
      {"final sigma", "ς", "Σ", 9, {0}},
      {"accented capital", "É", "é", 9, {0}},
      {"dotless i", "ı", "i", std::nullopt, {}},
      {"dotted capital I", "\u0130", "i", std::nullopt, {}},
      {"sharp s is not ss", "ß", "ss", std::nullopt, {}},
      {"ASCII non-letters do not fold", "[", "{", std::nullopt, {}},
      {"bad byte is one character", "a\xff" "b", "b", -12, {2}},
      {"space inside the pattern", "tar x", "r x", 28, {2, 3, 4}},
      {"pattern of spaces only", "a  b", "  ", 18, {1, 2}},
      {"too few characters", "ab", "abb", std::nullopt, {}},
      {"order matters", "ba", "ab", std::nullopt, {}},
      {"empty pattern", "ab", "", std::nullopt, {}},
      {"empty text", "", "a", std::nullopt, {}},
      // The run bonus grows 5, 15, 45, ...: 20 adjacent characters pass 32 bits.
      {"long run beyond 32 bits", a21, a21, 8716961010, {}},
      // ... and 40 would pass 64 bits: the score saturates.
      {"saturated run", a45, a45, kMax, {}},
      {"saturated, then unmatched bytes", "x" + a45, a45, kMax - 1, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> offsets = {99};  // appended to, never cleared
    const auto score = ScoreText(Pattern(c.pattern), c.text, offsets);
    EXPECT_EQ(score, c.score) << c.name;
    if (!c.score) {
      EXPECT_EQ(offsets, std::vector<std::size_t>{99}) << c.name;
    } else if (!c.offsets.empty()) {
      std::vector<std::size_t> want = {99};
      want.insert(want.end(), c.offsets.begin(), c.offsets.end());
      EXPECT_EQ(offsets, want) << c.name;
    } else {
      EXPECT_EQ(offsets.size(), c.pattern.size() + 1) << c.name;
    }
  }
}

// A plain, slow matcher written straight from the walk the scores describe:
// every character decoded, every step taken in order, no skipping.
struct ModelResult {
  std::optional<std::int64_t> score;
  std::vector<std::size_t> offsets;
};

ModelResult modelScore(std::string_view pattern, std::string_view text) {
  auto sat = [](std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : std::numeric_limits<std::int64_t>::min();
    return r;
  };
  auto decode = [](std::string_view s) {
    std::vector<std::pair<char32_t, std::size_t>> out;  // character, offset
    for (std::size_t j = 0; j < s.size();) {
      const base::Rune r = base::DecodeRune(s, j);
      out.push_back({r.cp, j});
      j += r.len;
    }
    return out;
  };
  auto equal = [](char32_t a, char32_t b) { return EqualFold(a, b); };
  auto cat = [](char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); };
  auto sep = [](char32_t c) { return c == '/' || c == '-' || c == '_' || c == ' ' || c == '.' || c == '\\'; };
  const auto pat = decode(pattern);
  const auto txt = decode(text);
  ModelResult res;
  if (pat.empty()) return res;
  std::size_t k = 0;
  std::int64_t best = -1, cand = -1, bonus = 0, total = 0;
  std::optional<char32_t> prev;
  std::size_t prevOff = 0;
  std::vector<std::size_t> placed;
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const auto [c, j] = txt[i];
    if (k < pat.size() && equal(c, pat[k].first)) {
      std::int64_t score = 0;
      if (j == 0) score += 10;
      if (prev && cat(*prev) == UTF8PROC_CATEGORY_LL && cat(c) == UTF8PROC_CATEGORY_LU) score += 20;
      if (j > 0 && prev && sep(*prev)) score += 20;
      if (!placed.empty() && placed.back() == prevOff && prev) {
        const std::int64_t b = sat(sat(bonus, bonus), 5);
        bonus = sat(bonus, b);
        score = sat(score, b);
      }
      if (score > best) {
        best = score;
        cand = static_cast<std::int64_t>(j);
      }
    }
    const bool hasP = k + 1 < pat.size();
    const bool hasN = i + 1 < txt.size();
    if (cand >= 0 && ((hasP && hasN && equal(txt[i + 1].first, pat[k + 1].first)) || !hasN)) {
      if (placed.empty()) best += std::max<std::int64_t>(-5 * cand, -15);
      total = sat(total, best);
      placed.push_back(static_cast<std::size_t>(cand));
      best = -1;
      ++k;
    }
    prev = c;
    prevOff = j;
  }
  total = sat(total, static_cast<std::int64_t>(placed.size()) - static_cast<std::int64_t>(text.size()));
  if (k >= pat.size()) {
    res.score = total;
    res.offsets = placed;
  }
  return res;
}

TEST(ScoreText, AgreesWithAPlainWalkOnRandomTexts) {
  // Pieces chosen to meet every rule: both cases, folds onto ASCII (Kelvin
  // sign, long s), separators, camel steps beyond ASCII, bad bytes.
  const std::vector<std::string> pieces = {"a", "b", "A", "B", "k", "K", "s", "S", "-", " ", "_",
                                           ".", "/", "\\", "x", "é", "É", "\u212A", "\u017F", "ß",
                                           "ı", "σ", "Σ", "ς", "\xff", "\xc3", "€", "\u2160", "ab"};
  std::mt19937 rng(11);
  auto randomText = [&](std::size_t maxPieces) {
    std::string s;
    const std::size_t n = rng() % (maxPieces + 1);
    for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  int matched = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string pattern = randomText(4);
    const std::string text = randomText(24);
    if (pattern.empty()) pattern = "a";
    const ModelResult want = modelScore(pattern, text);
    std::vector<std::size_t> offsets;
    const auto got = ScoreText(Pattern(pattern), text, offsets);
    ASSERT_EQ(got, want.score) << "pattern \"" << pattern << "\" text \"" << text << "\"";
    if (want.score) {
      ++matched;
      ASSERT_EQ(offsets, want.offsets) << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
  }
  EXPECT_GT(matched, 10000);
}

TEST(Find, SaturatedScoresKeepTheirOrder) {
  const std::string run(45, 'a');
  const Texts texts({"x" + run, run, "xx" + run, "b"});
  const auto got = Find(run, texts);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Index, 1u);
  EXPECT_EQ(got[1].Index, 0u);
  EXPECT_EQ(got[2].Index, 2u);
}

TEST(Rescore, ExtendingAPatternGivesTheFreshResult) {
  const Texts texts({"extract files", "Extra", "text", "exit", "ex", "e x t", "Éxt", "nothing"});
  const Pattern e("e"), ex("Ex"), ext("ext");
  EXPECT_TRUE(ex.StartsWith(e));
  EXPECT_TRUE(ext.StartsWith(ex));
  EXPECT_FALSE(e.StartsWith(ex));
  EXPECT_FALSE(Pattern("ax").StartsWith(e));
  const Hits fresh = ScoreAll(ext, texts);
  const Hits chained = Rescore(ext, texts, Rescore(ex, texts, ScoreAll(e, texts)));
  ASSERT_EQ(chained.hits.size(), fresh.hits.size());
  for (std::size_t i = 0; i < fresh.hits.size(); ++i) {
    EXPECT_EQ(chained.hits[i].index, fresh.hits[i].index);
    EXPECT_EQ(chained.hits[i].score, fresh.hits[i].score);
    EXPECT_TRUE(std::ranges::equal(chained.Offsets(chained.hits[i]), fresh.Offsets(fresh.hits[i])));
  }
}

TEST(CharIndexes, CountCharactersNotBytes) {
  struct Case {
    std::string text;
    std::vector<std::size_t> offsets;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"éa", {2}, {1}},
      {"aé€b", {0, 1, 3, 6}, {0, 1, 2, 3}},
      {"\xff\xfe" "a", {2}, {2}},  // each bad byte is one character
      {"abc", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CharIndexes(c.text, c.offsets), c.want) << c.text;
}

}  // namespace
}  // namespace fuzzy
