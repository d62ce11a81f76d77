// Keys for the line editor's tests, as a terminal sends them, and feeding
// them to an editor.
#pragma once

#include <string_view>

#include "lineedit/editor.h"
#include "term/keys.h"

namespace testing_keys {

inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1bOF";
inline constexpr const char* kDelete = "\x1b[3~";
inline constexpr const char* kShiftTab = "\x1b[Z";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kEscape = "\x1b";
inline constexpr const char* kTab = "\t";

// Feeds every key of bytes (the input quiet after them); the last outcome.
inline lineedit::Outcome feed(lineedit::Editor& e, std::string_view bytes) {
  lineedit::Outcome out = lineedit::Outcome::Editing;
  while (!bytes.empty()) {
    const term::Decoded d = term::DecodeKey(bytes, true);
    out = e.Feed(d.key);
    bytes.remove_prefix(d.used);
  }
  return out;
}

}  // namespace testing_keys
