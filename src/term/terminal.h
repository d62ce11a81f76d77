// Cells, the colour switch and the terminal's raw mode.
//
// Everything the screens draw is made of cells: one code point with the SGR
// attributes it is drawn in. `Cprint` turns UTF-8 text into cells.
//
// A `Session` owns one terminal: it switches it into a `Mode` and back, in
// nested order, and holds the input buffer that the key reader reads.
// `Init` saves the settings of the input terminal, clears exactly ISIG,
// ICANON, ECHO and ECHONL (mask 0x4B) in the local flags and hides the
// cursor; `Close` puts the saved settings back and shows the cursor.
//
// Sequences written here, straight to the output descriptor:
//   "\x1b[?25l"  hide the cursor (DECTCEM reset), by a mode that hides it
//   "\x1b[?25h"  show the cursor (DECTCEM set), when that mode is popped
//   "\x1b[?25h\x1b[?7h\x1b[?2004l"  cursor and auto-wrap (DECAWM) back and
//                        bracketed paste off, on abnormal ends
//
// While switched, SIGPIPE is ignored (a closed pipe on standard output is a
// write error, not a death with the terminal switched), and SIGTERM, SIGHUP,
// SIGINT and SIGQUIT restore the settings from before the first switch, show
// the cursor, turn auto-wrap on (a frame may have been cut off mid-way) and
// then end the process by the same signal. An exit() while switched
// restores too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace term {

class InputBuffer;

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

// Turns cell colour off for the rest of the run; there is no way back.
void DisableColor();

// Whether the colour switch is still on.
bool ColorSwitchOn();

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

// The process's standard input and output.
Reader& Stdin();
Writer& Stdout();

// A terminal mode: what a switch changes. Every other bit of the settings
// stays as it was.
struct Mode {
  unsigned clearLocal = 0;   // local-flag (c_lflag) bits cleared
  bool readOneByte = false;  // reads return after one byte (VMIN 1, VTIME 0)
  bool hideCursor = false;   // hide the cursor while switched
};

// The list prompt's and static output's mode: ISIG, ICANON, ECHO and ECHONL
// cleared (mask 0x4B), the cursor hidden. What Init applies.
inline constexpr Mode kListMode{0x4B, false, true};

// The owner of one terminal: its input and output, the input buffer every
// key read goes through, and a stack of saved settings, so that switches
// nest and unwind in order (the list prompt's mode, then the line editor's).
//
// While any mode is pushed, the termination signals and exit() restore the
// settings saved by the first Push, show the cursor and turn auto-wrap back
// on; SIGPIPE is ignored (see the top of this file).
class Session {
 public:
  Session(Reader& in, Writer& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Saves the current settings of the input terminal and applies `mode`.
  // Fails with the system error when the settings cannot be read or applied,
  // and with the output's error when the cursor cannot be hidden; after any
  // failure the terminal has its old settings.
  base::Status Push(const Mode& mode);

  // Puts back the settings saved by the latest Push, and shows the cursor
  // when that Push hid it. Fails without a Push ("terminal was not
  // initialised"); a failed restore returns at once.
  base::Status Pop();

  std::size_t Depth() const;
  Reader& In() const { return in_; }
  Writer& Out() const { return out_; }
  // The buffered input of this terminal; it lives as long as the session.
  InputBuffer& Input();

 private:
  struct Saved;
  Reader& in_;
  Writer& out_;
  std::vector<Saved> saved_;
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

// The session of the terminal of in and out; Stdin() and Stdout() give the
// process's own, which lives until the process ends. A session no mode is
// pushed on may be replaced by one for other descriptors.
Session& CurrentSession(Reader& in, Writer& out);

// CurrentSession(in, out).Push(kListMode); SharedInput() then serves that
// session's input.
base::Status Init(Reader& in, Writer& out);

// Pops the latest mode of the session of the latest Init.
base::Status Close();

// Whether any mode is pushed.
bool Switched();

// The input buffer of the session of the latest Init; null before any.
InputBuffer* SharedInput();

// A mode pushed on construction and popped on destruction: the switched
// state as a resource. Check ok() (or status()) after making one.
class RawMode {
 public:
  RawMode(Reader& in, Writer& out, const Mode& mode = kListMode);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool ok() const { return status_.has_value(); }
  const base::Status& status() const { return status_; }
  Session& session() const { return session_; }
  // Restores now and returns Pop's result; the destructor then does
  // nothing.
  base::Status Close();

 private:
  Session& session_;
  base::Status status_;
  bool closed_ = false;
};

}  // namespace term
