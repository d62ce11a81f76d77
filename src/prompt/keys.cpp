#include "prompt/keys.h"

#include "term/keys.h"

namespace prompt {

namespace {

// The list's code for a decoded key; none for a key that means nothing to
// the list.
std::optional<std::int32_t> codeOf(const term::Key& key) {
  using term::KeyKind;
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
    case KeyKind::PasteStart:
    case KeyKind::PasteEnd:
    case KeyKind::Ignored: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Decode(std::string& pending, bool quiet, KeyBatch& batch) {
  std::size_t at = 0;
  while (at < pending.size()) {
    const std::string_view rest = std::string_view(pending).substr(at);
    const term::Decoded d = paste_.Decode(rest, quiet);
    if (!d.complete) break;
    at += d.used;
    batch.bytes += rest.substr(0, d.used);
    const bool pasted = paste_.InPaste();
    if (const auto code = codeOf(paste_.Take(d.key))) {
      batch.keys.push_back({*code, pasted, batch.bytes.size()});
    }
  }
  pending.erase(0, at);
  batch.endsInPaste = paste_.InPaste();
}

std::string KeyBatch::HandOver(std::size_t taken) const {
  std::string out;
  std::size_t at = taken == 0 ? 0 : keys[taken - 1].end;
  for (std::size_t i = taken; i < keys.size(); ++i) {
    const ListKey& k = keys[i];
    const bool quitKey = !k.pasted && (k.code == 3 || k.code == 4);
    // A quit key is its one byte, the last of its span.
    out.append(bytes, at, k.end - at - (quitKey ? 1 : 0));
    at = k.end;
  }
  out.append(bytes, at);
  return out;
}

}  // namespace prompt
