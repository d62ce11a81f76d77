// UTF-8 decoding and encoding with the usual strict rules: overlong forms,
// surrogates and code points above U+10FFFF are invalid. A byte that does
// not begin a valid, complete sequence decodes as U+FFFD of length 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Rune {
  char32_t cp;      // the code point, or U+FFFD for a bad byte
  std::size_t len;  // bytes consumed: 1 to 4 (0 only at the end of the text)
  bool valid;       // false when the byte did not start a valid sequence
};

// Decodes the code point that starts at s[pos]. At or past the end of s it
// returns {U+FFFD, 0, false}.
Rune DecodeRune(std::string_view s, std::size_t pos = 0);

// Whether s (possibly shorter than a whole sequence) could still become a
// valid UTF-8 sequence when more bytes follow: a proper prefix of one.
bool IsIncompleteRune(std::string_view s);

// Appends the UTF-8 form of cp; a value that is not a Unicode scalar value
// (negative, a surrogate, above U+10FFFF) is appended as U+FFFD.
void AppendRune(std::string& out, char32_t cp);

// The number of code points in s (each bad byte counts as one).
std::size_t RuneCount(std::string_view s);

// Whether s is valid UTF-8 throughout (the empty text is).
bool IsValidUtf8(std::string_view s);

// s with every letter in lower case (Unicode's simple mapping); bytes that
// are not valid UTF-8 are kept as they are.
std::string ToLower(std::string_view s);

}  // namespace base
