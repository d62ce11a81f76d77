#include "term/width.h"

#include <utf8proc.h>

#include <algorithm>

namespace term {

namespace {

// Cells placed one by one as the terminal rewraps a row at `width`.
class Rewrapper {
 public:
  explicit Rewrapper(int width) : width_(width) {}

  // Places a cell of w columns; the part it lands in.
  int place(int w) {
    if (w > 0 && col_ > 0 && col_ + w > width_) {
      ++part_;
      col_ = 0;
    }
    col_ += w;
    return part_;
  }

  int part() const { return part_; }

 private:
  int width_;
  int part_ = 0;
  int col_ = 0;
};

}  // namespace

int CharWidth(char32_t cp) {
  return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0, 2);
}

int RewrapPart(std::span<const unsigned char> widths, std::size_t upto, int width) {
  Rewrapper r(width);
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const int part = r.place(widths[k]);
    if (k == upto) return part;
  }
  return r.part();
}

void AppendRewrapped(std::span<const unsigned char> widths, int width,
                     std::vector<std::vector<unsigned char>>& rows) {
  rows.emplace_back();
  Rewrapper r(width);
  int last = 0;
  for (const unsigned char w : widths) {
    const int part = r.place(w);
    if (part != last) {
      rows.emplace_back();
      last = part;
    }
    rows.back().push_back(w);
  }
}

}  // namespace term
