// The key decoder of the list and the line editor: bytes as a terminal
// sends them, in, keys out. A pure function, so that every sequence is
// tested from a byte table and the wait that tells a lone ESC from the
// start of a sequence is the caller's (the console's): it says whether the
// input has gone quiet. The sequences it knows, and those it skips whole as
// one Ignored key, are listed in term/escapes.h.
//
// Inside a bracketed paste the keys are text, not editing: PasteTracker
// turns them into what a reader inserts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace term {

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
  PasteStart,  // the terminal begins a bracketed paste
  PasteEnd,    // ... and ends it
  Ignored,  // a sequence, control or byte with no meaning to a reader
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  char32_t cp = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

// Keys by name, for key tables and tests: a control key by its letter
// (CtrlKey('C'); Enter is CtrlKey('M'), a line feed CtrlKey('J'), Tab
// CtrlKey('I')), a printable character, and the keys of a kind alone (Up,
// Home, Backspace, Escape).
constexpr Key CtrlKey(char letter) { return {KeyKind::Control, static_cast<char32_t>(letter & 0x1F)}; }
constexpr Key CharKey(char32_t cp) { return {KeyKind::Char, cp}; }
constexpr Key NamedKey(KeyKind kind) { return {kind, 0}; }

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

// Decodes the first key of `pending` (not empty) inside a bracketed paste,
// where only the end marker is a sequence: CSI 201~ is PasteEnd, any other
// ESC is one Ignored byte (the bytes behind it are pasted text), so that no
// pasted byte can swallow the end marker. Characters and controls decode as
// in DecodeKey; an unfinished end marker waits unless `quiet`.
Decoded DecodePasted(std::string_view pending, bool quiet);

// Follows bracketed pastes through the keys decoded from one input, in
// order, and says what each key stands for.
class PasteTracker {
 public:
  // The first key of `pending` (not empty), decoded as the paste state
  // says: DecodePasted inside a paste, DecodeKey outside.
  Decoded Decode(std::string_view pending, bool quiet) const {
    return inPaste_ ? DecodePasted(pending, quiet) : DecodeKey(pending, quiet);
  }

  // Outside a paste, `k` itself. The markers open and close a paste and are
  // Ignored. Inside a paste, a printable character stays; a line end (CR,
  // LF, or CR LF as one) and a tab are one blank, so that a paste never
  // ends a line, completes or confirms anything; every other key (controls,
  // sequences, Escape) is Ignored.
  Key Take(Key k);

  // Whether a paste has begun and not ended.
  bool InPaste() const { return inPaste_; }

 private:
  bool inPaste_ = false;
  bool afterCR_ = false;
};

// `bytes` without the pastes in them: every key from a PasteStart to its
// PasteEnd, both included, or to the end when the paste is not over, is
// dropped, and so is a stray PasteEnd, and each key outside a paste that
// `drop` holds; other bytes, an unfinished key at the end too, stay as they
// are. With `inPaste`, the bytes begin inside a paste. What a reader leaves
// to the next one, which must never take pasted bytes for typed ones.
std::string WithoutPastes(std::string_view bytes, bool inPaste = false,
                          std::span<const Key> drop = {});

// Longest sequence awaited: past it, an unfinished sequence is skipped as
// if the input had gone quiet, so that endless input cannot pile up.
inline constexpr std::size_t kMaxSequence = 256;

}  // namespace term
