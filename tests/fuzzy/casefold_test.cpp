#include "fuzzy/casefold.h"

#include <gtest/gtest.h>

namespace fuzzy {
namespace {

struct FoldCase {
  char32_t a, b;
  bool equal;
};

TEST(EqualFold, SimpleFoldingOnly) {
  const FoldCase cases[] = {
      {U'a', U'A', true},
      {U'z', U'Z', true},
      {U'é', U'É', true},
      {U'k', U'\u212A', true},  // Kelvin sign
      {U'K', U'\u212A', true},  // no mapping between them, but the same fold
      {U's', U'\u017F', true},  // long s
      {U'σ', U'Σ', true},
      {U'ς', U'Σ', true},
      {U'ς', U'σ', true},
      {U'ß', U'\u1E9E', true},  // capital sharp s folds simply onto ß
      {U'ı', U'i', false},      // Turkic foldings are left out
      {U'ı', U'I', false},
      {U'\u0130', U'i', false},
      {U'\u0130', U'I', false},
      {U'[', U'{', false},  // ASCII: only letters fold, not every pair 0x20 apart
      {U'@', U'`', false},
      {U'^', U'~', false},
      {U'1', U'1', true},
      {U'\uFFFD', U'\uFFFD', true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << std::hex << unsigned(c.a) << " " << unsigned(c.b);
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal) << std::hex << unsigned(c.a) << " " << unsigned(c.b);
  }
}

TEST(SimpleFold, TableEdges) {
  EXPECT_EQ(SimpleFold(U'\u00B5'), U'\u03BC');  // micro sign, the first entry
  EXPECT_EQ(SimpleFold(U'\U0001E921'), U'\U0001E943');  // Adlam, near the last
  EXPECT_EQ(SimpleFold(U'\U0001E943'), U'\U0001E943');
  EXPECT_EQ(SimpleFold(0x10FFFF), char32_t{0x10FFFF});
  EXPECT_EQ(SimpleFold(U'ß'), U'ß');  // its full folding "ss" is not simple
}

}  // namespace
}  // namespace fuzzy
