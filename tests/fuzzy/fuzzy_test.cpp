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
#include "../support/fuzzy_model.h"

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
      EXPECT_EQ(got[i].index, want[i].index) << pattern << " #" << i;
      EXPECT_EQ(got[i].score, want[i].score) << pattern << " #" << i;
      EXPECT_EQ(got[i].offsets, want[i].offsets) << pattern << " #" << i;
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
    const fuzzymodel::Result want = fuzzymodel::Score(pattern, text);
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
  EXPECT_EQ(got[0].index, 1u);
  EXPECT_EQ(got[1].index, 0u);
  EXPECT_EQ(got[2].index, 2u);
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
