// Cells, and terminal input and output.
//
// Everything the screens draw is made of cells: one code point with the SGR
// attributes it is drawn in. `Cprint` turns UTF-8 text into cells. A
// `Reader` and a `Writer` are the terminal's input and output; the console
// (term/console.h) owns the terminal they belong to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace term {

using Attribute = std::int64_t;

// A cell's list of SGR parameters, in order: a value of its own. Up to
// kInline parameters are held in place, so that making and copying cells
// (a screen is thousands of them per redraw) allocates nothing.
class AttrList {
 public:
  static constexpr std::size_t kInline = 3;

  AttrList() = default;
  AttrList(std::initializer_list<Attribute> attrs) { assign(attrs.begin(), attrs.size()); }
  explicit AttrList(std::span<const Attribute> attrs) { assign(attrs.data(), attrs.size()); }
  AttrList(const std::vector<Attribute>& attrs) { assign(attrs.data(), attrs.size()); }  // NOLINT
  AttrList(const AttrList&) = default;
  AttrList& operator=(const AttrList&) = default;
  // A moved-from list is empty (its size would otherwise still count the
  // moved-away heap part).
  AttrList(AttrList&& o) noexcept : size_(o.size_), heap_(std::move(o.heap_)) {
    std::copy(o.inline_, o.inline_ + kInline, inline_);
    o.size_ = 0;
  }
  AttrList& operator=(AttrList&& o) noexcept {
    if (this == &o) return *this;
    std::copy(o.inline_, o.inline_ + kInline, inline_);
    size_ = o.size_;
    heap_ = std::move(o.heap_);
    o.size_ = 0;
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Attribute* begin() const { return size_ <= kInline ? inline_ : heap_.data(); }
  const Attribute* end() const { return begin() + size_; }
  Attribute operator[](std::size_t i) const { return begin()[i]; }
  std::vector<Attribute> ToVector() const { return {begin(), end()}; }

  friend bool operator==(const AttrList& a, const AttrList& b) {
    // A plain loop: lists are short, and a cell comparison is frequent.
    if (a.size_ != b.size_) return false;
    const Attribute* p = a.begin();
    const Attribute* q = b.begin();
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (p[i] != q[i]) return false;
    }
    return true;
  }

 private:
  void assign(const Attribute* p, std::size_t n) {
    size_ = n;
    if (n <= kInline) {
      std::copy(p, p + n, inline_);
    } else {
      heap_.assign(p, p + n);
    }
  }

  Attribute inline_[kInline] = {};
  std::size_t size_ = 0;
  std::vector<Attribute> heap_;  // only beyond kInline
};

// One character position: a code point and its SGR parameters, in order.
struct Cell {
  std::int32_t Ch = 0;
  AttrList Attr;

  friend bool operator==(const Cell&, const Cell&) = default;
};

using Line = std::vector<Cell>;

// The text as cells, one per code point, each with the given attributes.
// A byte that does not start a valid, complete UTF-8 sequence is U+FFFD.
std::vector<Cell> CprintAttrs(std::string_view text, std::span<const Attribute> attrs);

// The same cells appended to line, with no vector of their own.
void AppendCprint(Line& line, std::string_view text, std::span<const Attribute> attrs);

template <class... A>
std::vector<Cell> Cprint(std::string_view text, A... attrs) {
  const Attribute list[] = {static_cast<Attribute>(attrs)..., 0};
  return CprintAttrs(text, std::span<const Attribute>(list, sizeof...(A)));
}

// The end-of-input error's message ("EOF"), and whether e is that error.
inline constexpr std::string_view kEOF = "EOF";
inline bool IsEOF(const base::Error& e) { return base::IsEndOfInput(e); }

// Terminal input: a descriptor and a read of whatever is available.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual int Fd() const = 0;
  // Reads at least one byte into `into` (waiting for it), or fails; the end
  // of input is the error kEOF. An empty area gives 0.
  virtual base::Result<std::size_t> Read(std::span<char> into) = 0;
};

// Terminal output: a descriptor and one write system call.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual int Fd() const = 0;
  // Writes some of `bytes` (at least one unless empty) or fails.
  virtual base::Result<std::size_t> WriteSome(std::string_view bytes) = 0;
};

// One logical write: all of bytes, looping over partial writes. On failure
// `taken` (when given) holds how many bytes went out before it.
base::Status WriteAll(Writer& w, std::string_view bytes, std::size_t* taken = nullptr);

// A Reader over a descriptor (read(2), EINTR retried; a non-blocking
// descriptor is waited on with poll). Does not own it.
class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }
  base::Result<std::size_t> Read(std::span<char> into) override;

 private:
  int fd_;
};

// A Writer over a descriptor (write(2), EINTR retried; a non-blocking
// descriptor is waited on with poll). Does not own it.
class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override;

 private:
  int fd_;
};

// The process's standard output.
Writer& Stdout();

}  // namespace term
