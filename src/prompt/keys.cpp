#include "prompt/keys.h"

#include "lineedit/keys.h"

namespace prompt {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The list's code for a decoded key; none for a key that means nothing to
// the list.
std::optional<std::int32_t> codeOf(const lineedit::Key& key) {
  using lineedit::KeyKind;
  switch (key.kind) {
    case KeyKind::Char:
    case KeyKind::Control: return static_cast<std::int32_t>(key.cp);
    case KeyKind::Backspace: return 127;
    case KeyKind::Up: return 16;
    case KeyKind::Down: return 14;
    case KeyKind::Right: return 6;
    case KeyKind::Left: return 2;
    case KeyKind::Home: return 1;
    case KeyKind::End: return 17;
    case KeyKind::Delete: return 18;
    case KeyKind::Escape: return 27;
    case KeyKind::ShiftTab:
    case KeyKind::Ignored: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Decode(std::string& pending, bool quiet, KeyBatch& batch) {
  std::size_t at = 0;
  while (at < pending.size()) {
    const std::string_view rest = std::string_view(pending).substr(at);
    const lineedit::Decoded d = lineedit::DecodeKey(rest, quiet);
    if (!d.complete) break;
    const std::string_view bytes = rest.substr(0, d.used);
    at += d.used;
    batch.bytes += bytes;
    if (bytes == kPasteStart || bytes == kPasteEnd) {
      inPaste_ = bytes == kPasteStart;
      continue;
    }
    if (const auto code = codeOf(d.key)) batch.keys.push_back({*code, inPaste_, batch.bytes.size()});
  }
  pending.erase(0, at);
}

}  // namespace prompt
