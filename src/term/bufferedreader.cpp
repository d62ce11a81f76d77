/*
 * Hands out input as code points, serving pended bytes before the terminal's. ReadRune and Discard
 * consume the window between r_ and w_ and call fill when it runs short. A failed read waits in
 * err_ until the buffered bytes are used up, then is reported once and cleared.
 */
#include "term/bufferedreader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

namespace term {

base::Result<std::size_t> BufferedReader::Read(std::span<char> into) {
  if (pos_ < buffer_.size()) {
    const std::size_t n = std::min(into.size(), buffer_.size() - pos_);
    std::memcpy(into.data(), buffer_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  buffer_.clear();
  pos_ = 0;
  if (into.empty()) return std::size_t{0};
  return in_.Read(into);
}

std::string BufferedReader::TakePending() {
  std::string bytes = buffer_.substr(pos_);
  buffer_.clear();
  pos_ = 0;
  return bytes;
}

std::string InputBuffer::TakeUnread() {
  // These bytes left the source earlier, so they must precede what is still pending there.
  std::string bytes(buf_.data() + r_, Buffered());
  r_ = w_ = 0;
  bytes += src_.TakePending();
  return bytes;
}

void InputBuffer::fill() {
  if (r_ > 0) {
    // With r_ at 4094 and w_ at 4096, the two unread bytes move to the front and 4094 bytes become
    // free.
    std::memmove(buf_.data(), buf_.data() + r_, w_ - r_);
    w_ -= r_;
    r_ = 0;
  }
  // A source that keeps returning nothing without an error must not spin
  // forever.
  for (int tries = 0; tries < 100; ++tries) {
    auto n = src_.Read(std::span<char>(buf_.data() + w_, kSize - w_));
    if (!n) {
      err_ = n.error();
      return;
    }
    if (*n > 0) {
      w_ += *n;
      return;
    }
  }
  err_ = base::Error("multiple Read calls return no data or error");
}

base::Error InputBuffer::takeError() {
  base::Error e = err_.value_or(base::EndOfInput());
  err_.reset();
  return e;
}

base::Result<RuneSize> InputBuffer::ReadRune() {
  // A stored error ends the wait; a sequence cut off by it is still decoded first.
  while (!err_ && Buffered() < kSize &&
         base::IsIncompleteRune(std::string_view(buf_.data() + r_, Buffered()))) {
    fill();
  }
  if (Buffered() == 0) return base::Fail(takeError());
  const base::Rune rune = base::DecodeRune(std::string_view(buf_.data() + r_, Buffered()));
  r_ += rune.len;
  return RuneSize{static_cast<std::int32_t>(rune.cp), static_cast<int>(rune.len)};
}

base::Result<std::size_t> InputBuffer::Discard(std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (Buffered() == 0) {
      if (err_) return base::Fail(takeError());
      fill();
      continue;
    }
    // n may exceed the buffer: for 5000 with 4096 buffered, this pass takes 4096 and leaves 904
    // for later ones.
    const std::size_t k = std::min(n - done, Buffered());
    r_ += k;
    done += k;
  }
  return done;
}

}  // namespace term
