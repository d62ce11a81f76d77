/*
 * Cuts terminal bytes into keys and notes where each one's bytes end, so a batch used only in part
 * can give back the rest.
 */
#include "prompt/keys.h"

#include "term/keys.h"

namespace prompt {

void KeyDecoder::Decode(std::string& pending, bool quiet, KeyBatch& batch) {
  std::size_t at = 0;
  while (at < pending.size()) {
    const std::string_view rest = std::string_view(pending).substr(at);
    const term::Decoded d = paste_.Decode(rest, quiet);
    if (!d.complete) break;
    at += d.used;
    batch.bytes += rest.substr(0, d.used);
    const bool pasted = paste_.InPaste();
    const term::Key key = paste_.Take(d.key);
    // Bytes skipped before a key count in its span: three ignored, then one for the key, give end
    // 4.
    if (key.kind != term::KeyKind::Ignored) batch.keys.push_back({key, pasted, batch.bytes.size()});
  }
  pending.erase(0, at);
  batch.endsInPaste = paste_.InPaste();
}

// With bytes "a", Ctrl-C, "b" and taken 1, only "b" comes out.
std::string KeyBatch::HandOver(std::size_t taken) const {
  std::string out;
  std::size_t at = taken == 0 ? 0 : keys[taken - 1].end;
  for (std::size_t i = taken; i < keys.size(); ++i) {
    const ListKey& k = keys[i];
    const bool quitKey = !k.pasted && (k.key == term::CtrlKey('C') || k.key == term::CtrlKey('D'));
    // A quit key is its one byte, the last of its span.
    out.append(bytes, at, k.end - at - (quitKey ? 1 : 0));
    at = k.end;
  }
  // Sequences skipped after the last key belong to no span.
  out.append(bytes, at);
  return out;
}

}  // namespace prompt
