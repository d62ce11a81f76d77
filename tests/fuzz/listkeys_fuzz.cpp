//
// Random terminal input, arriving in random pieces, through the list's key
// decoder: no byte is lost or made up (the batch's bytes and what stays
// pending are the input, in order), every key ends inside the batch's
// bytes after the key before it, keys are code points and never Ignored, and what stays
// pending is never longer than the longest sequence awaited. Once the input
// has gone quiet nothing stays pending.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "term/keys.h"
#include "prompt/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prompt::KeyDecoder decoder;
  std::string input;
  std::string decoded;
  std::string pending;
  std::size_t pos = 0;
  // The first byte of each piece gives its length (1 to 16) and, in its top
  // bit, whether the input goes quiet after it.
  while (pos < size) {
    const std::uint8_t head = data[pos++];
    std::size_t len = head % 16 + 1;
    if (len > size - pos) len = size - pos;
    const std::string piece(reinterpret_cast<const char*>(data + pos), len);
    pos += len;
    input += piece;
    pending += piece;
    prompt::KeyBatch batch;
    decoder.Decode(pending, (head & 0x80) != 0, batch);
    std::size_t last = 0;
    for (const prompt::ListKey& k : batch.keys) {
      if (k.end <= last || k.end > batch.bytes.size()) std::abort();
      if (k.key.cp > 0x10FFFF || k.key.kind == term::KeyKind::Ignored) std::abort();
      last = k.end;
    }
    decoded += batch.bytes;
    if (decoded + pending != input) std::abort();
    if ((head & 0x80) != 0 && !pending.empty()) std::abort();
    if (pending.size() > term::kMaxSequence) std::abort();
  }
  return 0;
}
