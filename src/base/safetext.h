// Outside text made safe to show at a terminal.
//
// Page text, file names, names from the page repository and typed keys can
// hold any byte. Drawn raw, a control character could move the cursor,
// retitle the window or rewrite the screen. Everything that shows such text
// draws C0 controls (tab aside), DEL, C1 controls and the bidirectional
// embedding, override and isolate controls as U+FFFD, one for one; bytes
// that are not valid UTF-8 become U+FFFD too. The bidirectional controls
// reorder what a terminal that honours them shows, so that a command could
// read differently from what runs.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Whether cp is a bidirectional embedding, override or isolate control:
// U+202A to U+202E (LRE, RLE, PDF, LRO, RLO) and U+2066 to U+2069 (LRI,
// RLI, FSI, PDI).
inline bool IsBidiControl(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Whether cp must not reach the terminal from outside text: U+0000 to
// U+001F except tab, U+007F, U+0080 to U+009F and the bidirectional
// controls.
inline bool IsUnsafeControl(char32_t cp) {
  if (cp == U'\t') return false;
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || IsBidiControl(cp);
}

// text with every unsafe control and every invalid byte as U+FFFD. With
// keepLineBreaks, a line feed, and a carriage return just before one, stay.
std::string SafeText(std::string_view text, bool keepLineBreaks = false);

}  // namespace base
