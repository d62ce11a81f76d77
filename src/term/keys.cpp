/*
 * Turns terminal input into keys by looking only at the bytes passed in, so an unfinished start
 * can simply be decoded again once more has arrived. DecodeKey branches on the first byte and
 * hands an ESC to escape, which picks the CSI, SS3 or string decoder by the second byte. Inside a
 * bracketed paste DecodePasted stands in for it, and PasteTracker then turns the decoded keys into
 * text. WithoutPastes runs the same two decoders over leftover bytes.
 */
#include "term/keys.h"

#include <algorithm>

#include "base/utf8.h"
#include "term/escapes.h"

namespace term {

namespace {

constexpr char kEsc = '\x1b';

Decoded key(KeyKind kind, std::size_t used, char32_t cp = 0) { return {true, {kind, cp}, used}; }
Decoded ignored(std::size_t used) { return key(KeyKind::Ignored, used); }
Decoded unfinished() { return {}; }

// An unfinished sequence: wait for more unless the input went quiet or the
// sequence grew past any real key's length.
Decoded waitOrSkip(std::string_view p, bool quiet) {
  // Takes all of p, since callers come here only when they found no end in it.
  if (quiet || p.size() >= kMaxSequence) return ignored(p.size());
  return unfinished();
}

Decoded letterKey(char final, std::size_t used) {
  switch (final) {
    case 'A': return key(KeyKind::Up, used);
    case 'B': return key(KeyKind::Down, used);
    case 'C': return key(KeyKind::Right, used);
    case 'D': return key(KeyKind::Left, used);
    case 'H': return key(KeyKind::Home, used);
    case 'F': return key(KeyKind::End, used);
    default: return ignored(used);
  }
}

Decoded csi(std::string_view p, bool quiet) {
  // The old mouse report: CSI M and three bytes of any value.
  if (p.size() >= 3 && p[2] == 'M') return p.size() >= 6 ? ignored(6) : waitOrSkip(p, quiet);
  for (std::size_t i = 2; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c <= 0x3F) continue;  // parameters and intermediates
    // Stopping at i leaves the odd byte unread: ESC [ 1 ESC [ A gives Ignored for three bytes, and
    // the next call reads Up.
    if (c < 0x40 || c > 0x7E) return ignored(i);  // broken off: the byte starts a new key
    // For ESC [ 3 ~ the final byte is at i = 3, so params is "3", four bytes are used and the key
    // is Delete.
    const std::string_view params = p.substr(2, i - 2);
    const std::size_t used = i + 1;
    if (params.empty()) {
      if (c == 'Z') return key(KeyKind::ShiftTab, used);
      return letterKey(static_cast<char>(c), used);
    }
    // A letter with parameters, such as CSI 1;5A, is skipped whole and not taken for the plain
    // arrow.
    if (c != '~') return ignored(used);
    if (params == "1" || params == "7") return key(KeyKind::Home, used);
    if (params == "4" || params == "8") return key(KeyKind::End, used);
    if (params == "3") return key(KeyKind::Delete, used);
    if (params == "200") return key(KeyKind::PasteStart, used);
    if (params == "201") return key(KeyKind::PasteEnd, used);
    return ignored(used);
  }
  return waitOrSkip(p, quiet);
}

Decoded ss3(std::string_view p, bool quiet) {
  if (p.size() < 3) return waitOrSkip(p, quiet);
  const auto c = static_cast<unsigned char>(p[2]);
  // Drops only ESC O, so an Enter behind it is still decoded as a key.
  if (c < 0x40 || c > 0x7E) return ignored(2);
  return letterKey(static_cast<char>(c), 3);
}

// OSC, DCS, SOS, PM, APC: up to BEL or ST (ESC \).
Decoded controlString(std::string_view p, bool quiet) {
  for (std::size_t i = 2; i < p.size(); ++i) {
    if (p[i] == '\a') return ignored(i + 1);
    if (p[i] != kEsc) continue;
    // This ESC may be the first half of ST, which only the next byte can tell.
    if (i + 1 == p.size()) return waitOrSkip(p, quiet);
    // Any other byte after the ESC breaks the string off; the ESC stays unread and begins the next
    // key.
    return ignored(p[i + 1] == '\\' ? i + 2 : i);
  }
  return waitOrSkip(p, quiet);
}

Decoded escape(std::string_view p, bool quiet) {
  if (p.size() == 1) return quiet ? key(KeyKind::Escape, 1) : unfinished();
  const auto c = static_cast<unsigned char>(p[1]);
  switch (c) {
    case '[': return csi(p, quiet);
    case 'O': return ss3(p, quiet);
    case ']': case 'P': case 'X': case '^': case '_': return controlString(p, quiet);
    default: break;
  }
  // ESC and a printable byte or DEL: an Alt combination. Before a control
  // byte (Enter typed right after Escape), another ESC or a non-ASCII byte,
  // the ESC is the Escape key alone.
  if (c >= 0x20 && c <= 0x7F && c != kEsc) return ignored(2);
  return key(KeyKind::Escape, 1);
}

}  // namespace

Decoded DecodeKey(std::string_view p, bool quiet) {
  if (p.empty()) return unfinished();
  const auto b = static_cast<unsigned char>(p[0]);
  if (b == 0x1B) return escape(p, quiet);
  if (b < 0x20) return key(KeyKind::Control, 1, b);
  if (b == 0x7F) return key(KeyKind::Backspace, 1);
  if (b < 0x80) return key(KeyKind::Char, 1, b);
  const base::Rune r = base::DecodeRune(p);
  if (r.valid) {
    if (r.cp <= 0x9F) return ignored(r.len);  // C1 controls
    return key(KeyKind::Char, r.len, r.cp);
  }
  // A UTF-8 character has at most four bytes, so with four at hand there is nothing to wait for.
  if (p.size() < 4 && base::IsIncompleteRune(p)) return quiet ? ignored(1) : unfinished();
  return ignored(1);
}

Decoded DecodePasted(std::string_view p, bool quiet) {
  if (p.empty()) return unfinished();
  if (p[0] != kEsc) return DecodeKey(p, quiet);
  constexpr std::string_view kEnd = kPasteEnd;
  if (p.starts_with(kEnd)) return key(KeyKind::PasteEnd, kEnd.size());
  // ESC [ 2 may still grow into the end marker and waits; ESC [ A cannot, so just its ESC is
  // dropped and "[" and "A" follow as characters.
  if (p.size() < kEnd.size() && kEnd.starts_with(p)) return quiet ? ignored(1) : unfinished();
  return ignored(1);
}

Key PasteTracker::Take(Key k) {
  const bool afterCR = afterCR_;
  // The flag lasts for one key: CR LF gives one blank, but CR, x, LF gives a blank, x and another
  // blank.
  afterCR_ = false;
  if (k.kind == KeyKind::PasteStart || k.kind == KeyKind::PasteEnd) {
    inPaste_ = k.kind == KeyKind::PasteStart;
    return {};
  }
  if (!inPaste_) return k;
  if (k.kind == KeyKind::Char) return k;
  if (k.kind != KeyKind::Control) return {};
  if (k.cp == U'\r') afterCR_ = true;
  if (k.cp == U'\n' && afterCR) return {};
  if (k.cp == U'\r' || k.cp == U'\n' || k.cp == U'\t') return {KeyKind::Char, U' '};
  return {};
}

std::string WithoutPastes(std::string_view bytes, bool inPaste, std::span<const Key> drop) {
  std::string kept;
  while (!bytes.empty()) {
    const Decoded d = inPaste ? DecodePasted(bytes, false) : DecodeKey(bytes, false);
    if (!d.complete) {
      // An unfinished key typed outside a paste is kept for its remaining bytes to complete;
      // inside one it is pasted text and goes.
      if (!inPaste) kept += bytes;
      break;
    }
    const KeyKind kind = d.key.kind;
    // Set before the test below so that the start marker is dropped along with the text after it.
    if (kind == KeyKind::PasteStart) inPaste = true;
    const bool dropped = std::find(drop.begin(), drop.end(), d.key) != drop.end();
    if (!inPaste && kind != KeyKind::PasteEnd && !dropped) kept += bytes.substr(0, d.used);
    if (kind == KeyKind::PasteEnd) inPaste = false;
    bytes.remove_prefix(d.used);
  }
  return kept;
}

}  // namespace term
