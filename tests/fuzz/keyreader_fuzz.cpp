//
// Random terminal input, delivered in random pieces, through the key reader
// until the input ends: every call either yields a key of at most four
// bytes or fails, and the reader never takes more bytes than arrived.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "term/bufferedreader.h"
#include "term/runereader.h"

namespace {

// The first byte of each piece gives its length (1 to 16), the rest is the
// input; a read after the last piece is the end of input.
class PieceReader : public term::Reader {
 public:
  PieceReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Fd() const override { return -1; }
  base::Result<std::size_t> Read(std::span<char> into) override {
    if (pos_ >= size_) return base::Fail(base::EndOfInput());
    std::size_t len = data_[pos_++] % 16 + 1;
    len = std::min({len, size_ - pos_, into.size()});
    std::memcpy(into.data(), data_ + pos_, len);
    pos_ += len;
    delivered += len;
    return len;
  }
  std::size_t delivered = 0;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PieceReader in(data, size);
  term::BufferedReader br(in);
  term::InputBuffer buf(br);
  std::size_t taken = 0;
  for (int calls = 0;; ++calls) {
    if (calls > static_cast<int>(size) + 2) std::abort();  // no progress
    auto key = term::RuneReader::ReadRuneFrom(buf);
    if (!key) {
      if (base::IsEndOfInput(key.error())) break;
      if (key.error().Message().rfind("Unexpected Escape Sequence: ['\\x1b' ", 0) != 0) std::abort();
      continue;
    }
    if (key->Size < 1 || key->Size > 4) std::abort();
    if (key->Code < 0 || key->Code > 0x10FFFF) std::abort();
    taken = in.delivered - buf.Buffered();
    if (taken > in.delivered) std::abort();
  }
  if (buf.Buffered() != 0) std::abort();
  return 0;
}
