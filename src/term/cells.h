// Cells: what the screens draw is made of them, one code point with the SGR
// attributes it is drawn in. `Cprint` turns UTF-8 text into cells, and
// `CellBytes` turns cells (or text, as the cells it would make) into the
// bytes that draw them: the one place where cells become bytes. Pure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace term {

using Attribute = std::int64_t;

// A cell's list of SGR parameters, in order: a value of its own. Up to
// kInline parameters are held in place, so that making and copying cells
// (a screen is thousands of them per redraw) allocates nothing.
class AttrList {
 public:
  static constexpr std::size_t kInline = 3;

  AttrList() = default;
  AttrList(std::initializer_list<Attribute> attrs) { Assign({attrs.begin(), attrs.size()}); }
  explicit AttrList(std::span<const Attribute> attrs) { Assign(attrs); }
  AttrList(const std::vector<Attribute>& attrs) { Assign(attrs); }  // NOLINT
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

  // The list becomes attrs (which must not be a part of it).
  void Assign(std::span<const Attribute> attrs) {
    size_ = attrs.size();
    if (size_ <= kInline) {
      std::copy(attrs.begin(), attrs.end(), inline_);
    } else {
      heap_.assign(attrs.begin(), attrs.end());
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Attribute* begin() const { return size_ <= kInline ? inline_ : heap_.data(); }
  const Attribute* end() const { return begin() + size_; }
  Attribute operator[](std::size_t i) const { return begin()[i]; }
  std::span<const Attribute> Span() const { return {begin(), size_}; }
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
  Attribute inline_[kInline] = {};
  std::size_t size_ = 0;
  std::vector<Attribute> heap_;  // only beyond kInline
};

// One character position: a code point and its SGR parameters, in order.
struct Cell {
  std::int32_t ch = 0;
  AttrList attr;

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

// How the cells' attributes are written.
enum class Sgr {
  // The characters alone (no colour).
  None,
  // Each cell in a group of its own: the opener of its list ("\x1b[m" for
  // none), the character, "\x1b[0m". Every cell stands alone, so a frame
  // cut anywhere leaves no attribute behind.
  PerCell,
  // A group where the list changes, opened from no attributes
  // ("\x1b[0;<list>m"), "\x1b[0m" where it changes to none and at End:
  // fewer bytes, for a screen that draws its rows whole.
  Runs,
};

// Appends the bytes that draw cells to one string. A ch that is not a
// Unicode scalar value is written as U+FFFD.
class CellBytes {
 public:
  CellBytes(std::string& out, Sgr sgr) : out_(out), sgr_(sgr) {}

  void Put(std::span<const Cell> cells);

  // The bytes of the cells CprintAttrs(text, attrs) makes, without making
  // them: valid UTF-8 as it stands, a bad byte as U+FFFD. With `safe`,
  // every code point base::IsUnsafeControl names is U+FFFD as well, as
  // page text is drawn.
  void PutText(std::string_view text, std::span<const Attribute> attrs, bool safe);

  // Closes the group a run left open; the next cell starts afresh.
  void End();

 private:
  // Makes attrs the list of the cells that follow.
  void use(std::span<const Attribute> attrs);

  std::string& out_;
  Sgr sgr_;
  bool started_ = false;  // whether list_ holds the list in use
  bool styled_ = false;   // Runs: a group is open
  AttrList list_;
  std::string opener_;  // PerCell: the opener of list_
};

}  // namespace term
