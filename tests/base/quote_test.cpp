/*
 * Checks the two quoting forms on tables of input and expected text: a byte string as one
 * double-quoted literal, and a list of code points as single-quoted characters in brackets. The
 * tables fix which characters stay as they are, which get a short escape and which a numeric one.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct QuoteCase {
  std::string in;
  std::string want;
};

TEST(Quote, EscapesLikeTheMessagesShowThem) {
  const std::vector<QuoteCase> cases = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\rb", "\"a\\rb\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"it's", "\"it's\""},
      {std::string("\x00\x1b\x1f", 3), "\"\\x00\\x1b\\x1f\""},
      {"\x7f", "\"\\u007f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xc2\xa0", "\"\\u00a0\""},            // no-break space is not printable
      {"\xc2\x85", "\"\\u0085\""},            // C1 control
      {"\xe2\x80\xa8", "\"\\u2028\""},        // line separator
      {"\xef\xbb\xbf", "\"\\ufeff\""},        // format character
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji: a symbol
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},       // language tag
      {"a\xff" "b", "\"a\\xffb\""},
      {"\xc3", "\"\\xc3\""},                  // truncated sequence
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // encoded surrogate
      {"\xc0\xaf", "\"\\xc0\\xaf\""},         // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::Quote(c.in), c.want) << "input bytes: " << c.in;
  }
}

// Here the single quote is escaped and the double quote is not, the reverse of Quote.
TEST(QuoteRunes, CharacterListForm) {
  const std::vector<std::pair<std::vector<char32_t>, std::string>> cases = {
      {{0x1b, U'O'}, "['\\x1b' 'O']"},
      {{0x1b, U'\''}, "['\\x1b' '\\'']"},
      {{0x1b, U'\\'}, "['\\x1b' '\\\\']"},
      {{0x1b, U'"'}, "['\\x1b' '\"']"},
      {{0x1b, 0x7f}, "['\\x1b' '\\u007f']"},
      {{0x1b, U'\t'}, "['\\x1b' '\\t']"},
      {{0x1b, 0x07}, "['\\x1b' '\\a']"},
      {{0x1b, 0x0d}, "['\\x1b' '\\r']"},
      {{0x1b, 0xe9}, "['\\x1b' '\xc3\xa9']"},
      {{0x1b, 0x10ffff}, "['\\x1b' '\\U0010ffff']"},
      {{}, "[]"},
  };
  for (const auto& [runes, want] : cases) {
    EXPECT_EQ(base::QuoteRunes(runes), want);
  }
}

}  // namespace
