#include "lineedit/frame.h"

#include <algorithm>

#include "base/utf8.h"
#include "term/width.h"

namespace lineedit {

namespace {

const term::AttrList kNone;
const term::AttrList kReverse{7};
const term::AttrList kFaint{2};

// Columns a label cut to the window leaves for the text in its row, at
// most: a quarter of the window, one at least.
constexpr int kTextRoom = 10;

// Cells placed row by row, wrapping at the window's width.
class Layout {
 public:
  explicit Layout(int width) : width_(width), wrap_(width) { addRow(); }

  void put(char32_t cp, const term::AttrList& attrs) {
    int w = term::CharWidth(cp);
    if (w > width_) {  // a wide character in a one-column window
      cp = base::kReplacementChar;
      w = 1;
    }
    if (static_cast<std::size_t>(wrap_.Place(w)) == frame_.rows.size()) addRow();
    frame_.rows.back().push_back(term::Cell{static_cast<std::int32_t>(cp), attrs});
    frame_.cols.back() = wrap_.Column();
  }

  void text(std::string_view s, const term::AttrList& attrs) {
    for (std::size_t pos = 0; pos < s.size();) {
      std::size_t len = 0;
      const char32_t cp = term::ShownChar(s, pos, &len);
      put(cp, attrs);
      pos += len;
    }
  }

  // Where the next character goes (the start of the next row after a full
  // one).
  std::pair<int, int> pos() const {
    const int row = static_cast<int>(frame_.rows.size()) - 1;
    const int col = wrap_.Column();
    return col >= width_ ? std::pair{row + 1, 0} : std::pair{row, col};
  }

  void newRow() {
    wrap_.NewRow();
    addRow();
  }

  Frame& frame() { return frame_; }

 private:
  void addRow() {
    frame_.rows.emplace_back();
    frame_.cols.push_back(0);
  }

  int width_;
  term::Wrapper wrap_;
  Frame frame_;
};

// Calls put(cp) for each character of s as drawn, cut to `cols` columns
// and ending in "..." when it is wider. Returns the columns put.
template <class Put>
int cutTo(std::string_view s, int cols, Put put) {
  const bool cut = term::TextWidth(s) > cols;
  const int keep = cut ? std::max(0, cols - 3) : cols;
  int used = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t len = 0;
    const char32_t cp = term::ShownChar(s, pos, &len);
    const int w = term::CharWidth(cp);
    if (used + w > keep) break;
    put(cp);
    used += w;
    pos += len;
  }
  for (; cut && used < cols && used < keep + 3; ++used) put(U'.');
  return used;
}

// s cut to `room` columns, ending in "..." when it does not fit, then
// padded with blanks to `room`.
void fitted(std::vector<term::Cell>& row, std::string_view s, int room,
            const term::AttrList& attrs) {
  int used = cutTo(s, room, [&](char32_t cp) {
    row.push_back(term::Cell{static_cast<std::int32_t>(cp), attrs});
  });
  for (; used < room; ++used) row.push_back(term::Cell{' ', attrs});
}

Frame tooSmall(int width) {
  Layout l(width);
  for (char c : kTooSmall) {
    if (l.pos().first > 0) break;
    l.put(static_cast<char32_t>(c), kNone);
  }
  Frame f = std::move(l.frame());
  f.width = width;
  f.tooSmall = true;
  f.cursorCol = std::min(f.cols[0], width - 1);
  return f;
}

// The glued text as it stands beside this text: without what the value
// will lose.
std::string_view gluedBefore(const Settings& s, std::string_view text) {
  std::string_view g = s.gluedBefore;
  const std::string& once = s.gluedBeforeOnce;
  if (!once.empty() && g.ends_with(once) && text.starts_with(once)) g.remove_suffix(once.size());
  return g;
}

std::string_view gluedAfter(const Settings& s, std::string_view text) {
  std::string_view g = s.gluedAfter;
  const std::string& once = s.gluedAfterOnce;
  if (!once.empty() && g.starts_with(once) && text.size() > once.size() && text.ends_with(once)) {
    g.remove_prefix(once.size());
  }
  return g;
}

}  // namespace

Frame Render(const Editor& ed, int width, int height, bool final) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const Settings& s = ed.settings();
  const bool color = s.color;
  const Colors& c = s.colors;

  Layout l(width);
  // A label wider than the window is cut to leave room for the text in
  // its row, so that the text and the cursor stay in sight; the ended line
  // keeps it whole.
  const int whole = term::TextWidth(s.prompt);
  const int labelCols = final || whole <= width ? whole : width - std::clamp(width / 4, 1, kTextRoom);
  const auto& labelAttrs = color ? c.prompt : kNone;
  const int label = cutTo(s.prompt, labelCols, [&](char32_t cp) { l.put(cp, labelAttrs); });
  const std::string_view text = ed.Text();
  const std::size_t wordStart = ed.WordStart();
  const bool preview = !final && ed.Selected() >= 0;
  const auto& input = color ? c.input : kNone;
  // Faint without colour too: it is no colour, and a hint drawn like typed
  // text would read as typed.
  const auto& faint = color ? c.hint : kFaint;
  std::pair<int, int> wordPos;
  std::pair<int, int> cursor;
  if (!final) l.text(gluedBefore(s, text), faint);
  if (preview) {
    l.text(text.substr(0, wordStart), input);
    wordPos = l.pos();
    l.text(ed.Suggestions()[static_cast<std::size_t>(ed.Selected())].text,
           color ? c.preview : kNone);
    cursor = l.pos();
    l.text(text.substr(ed.Cursor()), input);
  } else {
    l.text(text.substr(0, wordStart), input);
    wordPos = l.pos();
    l.text(text.substr(wordStart, ed.Cursor() - wordStart), input);
    cursor = l.pos();
    l.text(text.substr(ed.Cursor()), input);
    if (!final && ed.ShowsHint()) l.text(s.hint, faint);
  }
  if (!final) l.text(gluedAfter(s, text), faint);
  // After a full last row the cursor waits at the start of the next one;
  // the ended line keeps it in that row's last column instead, so that
  // what follows the line comes right below it, with no empty row.
  const bool pastEnd = cursor.first == static_cast<int>(l.frame().rows.size());
  if (pastEnd && final) cursor = {cursor.first - 1, width - 1};
  if (pastEnd && !final) l.newRow();
  Frame f = std::move(l.frame());
  f.width = width;
  f.lineRows = static_cast<int>(f.rows.size());
  f.cursorRow = cursor.first;
  f.cursorCol = cursor.second;
  if (final) return f;

  const auto& sugg = ed.Suggestions();
  const std::size_t n = sugg.size();
  const std::size_t rows = std::min(n, std::max<std::size_t>(s.menuRows, 1));
  if (static_cast<std::size_t>(height) < f.rows.size() + rows) return tooSmall(width);
  if (rows == 0) return f;

  int avail = width - 1 - label;
  if (avail < 6) avail = width - 1;
  if (avail < 3) return tooSmall(width);
  int widest = 0;
  for (const Suggestion& g : sugg) widest = std::max(widest, term::TextWidth(g.MenuText()));
  const int rowWidth = std::min(widest + 2, avail);
  const int x0 = std::clamp(wordPos.second, 0, width - 1 - rowWidth);

  const std::size_t top = std::min(ed.MenuTop(), n - rows);
  std::size_t thumbTop = 0;
  std::size_t thumbRows = rows;
  if (n > rows) {
    thumbRows = std::max<std::size_t>(1, rows * rows / n);
    thumbTop = top + rows == n ? rows - thumbRows : std::min(top * rows / n, rows - thumbRows);
  }
  const auto& menu = color ? c.menu : kNone;
  const auto& selected = color ? c.menuSelected : kReverse;
  const auto& thumb = color ? c.scrollThumb : kReverse;
  const auto& track = color ? c.scrollTrack : kNone;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t i = top + r;
    const auto& attrs = static_cast<int>(i) == ed.Selected() ? selected : menu;
    term::Line row(static_cast<std::size_t>(x0), term::Cell{' ', kNone});
    row.push_back(term::Cell{' ', attrs});
    fitted(row, sugg[i].MenuText(), rowWidth - 2, attrs);
    row.push_back(term::Cell{' ', attrs});
    const bool inThumb = r >= thumbTop && r < thumbTop + thumbRows;
    row.push_back(term::Cell{' ', inThumb ? thumb : track});
    f.rows.push_back(std::move(row));
    f.cols.push_back(x0 + rowWidth + 1);
  }
  return f;
}

}  // namespace lineedit
