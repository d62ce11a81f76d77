// Two input layers for the code-point reader of runereader.h.
//
// `BufferedReader` serves bytes from a pending-input buffer before it reads
// a Reader. `InputBuffer` is a 4096-byte buffer over it, from which the
// code-point reader takes code points.
//
// The screens do not read through these: the console keeps the one input
// buffer and its one wait (term/console.h). What reads through them are
// their tests and the code-point reader's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "term/io.h"

namespace term {

class BufferedReader {
 public:
  explicit BufferedReader(Reader& in) : in_(in) {}

  // Copies pending bytes when there are any, without reading the terminal;
  // otherwise empties the pending buffer and passes `into` to the
  // terminal's Read (an empty area gives 0 without reading).
  base::Result<std::size_t> Read(std::span<char> into);

  // Bytes to serve before the terminal: those a previous reader of the
  // terminal took but did not use.
  void Pend(std::string_view bytes) { buffer_.append(bytes); }

  // Pending bytes not served yet.
  std::size_t Pending() const { return buffer_.size() - pos_; }

  // Takes the pending bytes not served yet.
  std::string TakePending();

  Reader& In() { return in_; }

 private:
  Reader& in_;
  std::string buffer_;
  std::size_t pos_ = 0;
};

// One code point and the number of bytes it took.
struct RuneSize {
  std::int32_t Code = 0;
  int Size = 0;
};

class InputBuffer {
 public:
  static constexpr std::size_t kSize = 4096;

  explicit InputBuffer(BufferedReader& src) : src_(src) {}

  // One code point. Reads from the source (each read waits for input) only
  // while the unread bytes are a proper prefix of a valid UTF-8 sequence, so
  // a lone invalid byte is U+FFFD at once. With nothing buffered and the
  // read failing, returns that error (base::EndOfInput() at the end of input).
  base::Result<RuneSize> ReadRune();

  // Bytes read from the source and not taken yet.
  std::size_t Buffered() const { return w_ - r_; }

  // Bytes that a read can serve without waiting for the terminal: those
  // buffered here and those pending in the source.
  std::size_t Unread() const { return Buffered() + src_.Pending(); }

  // Puts bytes before the terminal's input (after those already unread).
  void Pend(std::string_view bytes) { src_.Pend(bytes); }

  // Takes every unread byte, in input order: what a reader that ends hands
  // over to the next one.
  std::string TakeUnread();

  // Skips n bytes, reading first when none are buffered; fails with the
  // read error when the input fails first.
  base::Result<std::size_t> Discard(std::size_t n);

 private:
  // One read into the free room, after moving unread bytes to the front.
  void fill();
  base::Error takeError();

  BufferedReader& src_;
  std::array<char, kSize> buf_{};
  std::size_t r_ = 0, w_ = 0;
  std::optional<base::Error> err_;
};

}  // namespace term
