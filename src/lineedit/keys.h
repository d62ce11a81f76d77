// The line editor's key decoder: bytes as a terminal sends them, in, keys
// out. A pure function, so that every sequence is tested from a byte table
// and the wait that tells a lone ESC from the start of a sequence is the
// caller's: it says whether the input has gone quiet.
//
// Sequences known (CSI is "\x1b[", SS3 is "\x1bO"):
//   CSI A / SS3 A  Up        CSI B / SS3 B  Down
//   CSI C / SS3 C  Right     CSI D / SS3 D  Left
//   CSI H, SS3 H, CSI 1~, CSI 7~   Home
//   CSI F, SS3 F, CSI 4~, CSI 8~   End
//   CSI 3~  Delete           CSI Z  Shift-Tab
// Every other complete sequence is one Ignored key, skipped whole: CSI
// (parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E), SS3
// and one more byte, the old mouse report CSI M and three bytes, strings
// (OSC, DCS, APC, PM, SOS) up to BEL or ESC \, ESC and one printable byte
// (an Alt combination).
#pragma once

#include <cstddef>
#include <string_view>

namespace lineedit {

enum class KeyKind {
  Char,       // a printable code point in `cp`
  Control,    // a C0 control byte in `cp` (Tab 9, line feed 10, Enter 13, ...)
  Backspace,  // DEL (0x7F)
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Delete,
  ShiftTab,
  Escape,
  Ignored,  // a sequence, control or byte with no meaning to the editor
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  char32_t cp = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

struct Decoded {
  // False when the bytes are the start of a key that more input would
  // complete: read more (or wait for the input to go quiet) and call again.
  bool complete = false;
  Key key;
  std::size_t used = 0;  // bytes the key took; at least 1 when complete
};

// Decodes the first key of `pending` (not empty). With `quiet` (nothing
// more arrived for a moment), an unfinished start is decided at once: a lone
// ESC is Escape, an ESC and an unfinished sequence is Ignored whole, an
// unfinished UTF-8 sequence is one Ignored byte. A byte that is not valid
// UTF-8 and C1 controls are Ignored too.
Decoded DecodeKey(std::string_view pending, bool quiet);

// Longest sequence awaited: past it, an unfinished sequence is skipped as
// if the input had gone quiet, so that endless input cannot pile up.
inline constexpr std::size_t kMaxSequence = 256;

}  // namespace lineedit
