// Quoting of texts for messages, in the double-quoted form with escapes that
// error texts show ("\"a\\rb\"") and the bracketed character-list form
// (['\x1b' 'O']).
//
// Printable code points (letters, marks, numbers, punctuation, symbols and
// the ASCII space) stand as themselves. Otherwise: \a \b \f \n \r \t \v;
// \xNN (lower-case hex) for other code points below 0x20 and, in a string,
// for each byte that is not valid UTF-8; \uNNNN, or \UNNNNNNNN above U+FFFF,
// for every other code point, DEL included.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace base {

// Whether cp is printable in the sense above.
bool IsPrintable(char32_t cp);

// The text in double quotes with escapes; `"` and `\` are escaped.
std::string Quote(std::string_view text);

// One code point as a character literal in single quotes; `'` and `\` are
// escaped.
std::string QuoteRune(char32_t cp);

// A list of code points: "[" then each QuoteRune, separated by one blank,
// then "]".
std::string QuoteRunes(std::span<const char32_t> runes);

}  // namespace base
