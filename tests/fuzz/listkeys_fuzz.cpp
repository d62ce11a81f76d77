// Random terminal input, arriving in random pieces, through the console's
// screen loop, as the list and the argument lines take their keys: every
// key is a real key (never Ignored) and a code point, every batch ends in
// one Idle, no byte is made up (what stays buffered is the end of what
// was read), and once the input has ended nothing stays buffered and the end
// is told once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "term/console.h"
#include "term/io.h"

namespace {

// Serves the pieces, one per read, then the end of input.
class Pieces : public term::Reader {
 public:
  explicit Pieces(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}
  int Fd() const override { return -1; }
  base::Result<std::size_t> Read(std::span<char> into) override {
    if (pieces_.empty()) return base::Fail(base::EndOfInput());
    std::string& p = pieces_.front();
    const std::size_t n = std::min(into.size(), p.size());
    std::memcpy(into.data(), p.data(), n);
    served.append(p, 0, n);
    p.erase(0, n);
    if (p.empty()) pieces_.pop_front();
    return n;
  }

  std::string served;  // every byte read so far

 private:
  std::deque<std::string> pieces_;
};

class Nowhere : public term::Writer {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override { return bytes.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte of each piece gives its length (1 to 16).
  std::deque<std::string> pieces;
  std::string input;
  for (std::size_t pos = 0; pos < size;) {
    std::size_t len = data[pos++] % 16 + 1;
    if (len > size - pos) len = size - pos;
    if (len == 0) break;
    pieces.emplace_back(reinterpret_cast<const char*>(data + pos), len);
    input += pieces.back();
    pos += len;
  }
  Pieces in(pieces);
  Nowhere out;
  term::Console console(in, out, false);
  term::Waits waits;
  bool keySinceIdle = false;
  for (std::size_t events = 0;; ++events) {
    if (events > 2 * input.size() + 4) std::abort();  // every event uses input up
    const term::Event e = console.Next(waits);
    if (!in.served.ends_with(console.Buffered())) std::abort();
    if (e.kind == term::Event::Kind::Key) {
      if (e.key.kind == term::KeyKind::Ignored || e.key.cp > 0x10FFFF) std::abort();
      keySinceIdle = true;
      continue;
    }
    if (e.kind == term::Event::Kind::Idle) {
      if (!keySinceIdle) std::abort();
      keySinceIdle = false;
      continue;
    }
    if (e.kind != term::Event::Kind::End || keySinceIdle) std::abort();
    if (!console.Buffered().empty()) std::abort();
    break;
  }
  return 0;
}
