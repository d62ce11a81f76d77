/*
 * Decodes the text rune by rune and encodes it again, swapping what a terminal must not get.
 */
#include "base/safetext.h"

#include "base/utf8.h"

namespace base {

std::string SafeText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text, pos);
    char32_t cp = r.cp;
    // A carriage return is one byte, so pos + 1 is the byte after it.
    const bool lineBreak =
        keepLineBreaks &&
        (cp == U'\n' || (cp == U'\r' && pos + 1 < text.size() && text[pos + 1] == '\n'));
    if (!lineBreak && IsUnsafeControl(cp)) cp = kReplacementChar;
    AppendRune(out, cp);
    pos += r.len;
  }
  return out;
}

}  // namespace base
