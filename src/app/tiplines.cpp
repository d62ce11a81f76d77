#include "app/tiplines.h"

#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/framewriter.h"

namespace app {

namespace {

constexpr term::Attribute kCyan = color::kCyan;
constexpr term::Attribute kWhite = color::kWhite;
constexpr term::Attribute kBrightBlue = color::kBrightBlue;

constexpr term::Attribute kCyanAttrs[] = {kCyan};
constexpr term::Attribute kWhiteAttrs[] = {kWhite};
constexpr term::Attribute kBrightBlueAttrs[] = {kBrightBlue};
using Attrs = std::span<const term::Attribute>;

// A tip's two lines are made of pieces, each a text and the attribute list
// it is drawn in; `piece(text, attrs)` is called for each, in order.

template <class Piece>
void descPieces(std::string_view desc, bool current, Piece&& piece) {
  if (current) {
    piece("> ", kCyanAttrs);
  } else {
    piece("  ", Attrs{});
  }
  piece(desc, kBrightBlueAttrs);
}

// `pieces` is scratch space, reused from call to call.
template <class Piece>
void commandPieces(const pages::Command& cmd, std::vector<pages::Piece>& pieces, Piece&& piece) {
  piece("  ", kWhiteAttrs);
  pages::Segment(cmd.command, pieces);
  for (const pages::Piece& p : pieces) piece(p.text, p.placeholder ? Attrs(kCyanAttrs) : Attrs{});
}

// The same for one of all tips, found by the segmenter in its command
// text as it is drawn, never taken from the file the tip came from: what is
// drawn is always what filling in finds. `text` is scratch space for a
// piece with escaped braces.
template <class Piece>
void commandPieces(const tipindex::Tip& tip, std::string& text, Piece&& piece) {
  piece("  ", kWhiteAttrs);
  const std::string_view command = tip.command();
  pages::ForEachPiece(command, [&](std::size_t start, std::size_t length, bool placeholder) {
    piece(pages::PieceText(command, start, length, placeholder, text),
          placeholder ? Attrs(kCyanAttrs) : Attrs{});
  });
}

// Appends text as cells with the attribute list `attrs`, unsafe controls
// shown as U+FFFD.
struct DrawCells {
  term::Line& line;
  void operator()(std::string_view text, Attrs attrs) const {
    const std::size_t from = line.size();
    term::AppendCprint(line, text, attrs);
    for (std::size_t i = from; i < line.size(); ++i) {
      if (base::IsUnsafeControl(static_cast<char32_t>(line[i].ch))) {
        line[i].ch = base::kReplacementChar;
      }
    }
  }
};

// Appends the bytes the screen writer gives those cells.
struct DrawBytes {
  term::CellBytes bytes;
  DrawBytes(std::string& out, bool colour)
      : bytes(out, colour ? term::Sgr::PerCell : term::Sgr::None) {}
  void operator()(std::string_view text, Attrs attrs) { bytes.PutText(text, attrs, true); }
};

}  // namespace

std::vector<term::Line> RenderItem(const pages::Tip& tip, std::span<const int> matches,
                                   bool current) {
  (void)matches;
  std::vector<term::Line> lines(2);
  lines[0].reserve(2 + tip.desc.size());
  descPieces(tip.desc, current, DrawCells{lines[0]});
  lines[1].reserve(2 + tip.cmd.command.size());
  std::vector<pages::Piece> scratch;
  commandPieces(tip.cmd, scratch, DrawCells{lines[1]});
  return lines;
}

std::vector<term::Line> RenderItem(const tipindex::Tip& tip, bool current) {
  std::vector<term::Line> lines(2);
  lines[0].reserve(2 + tip.desc.size());
  descPieces(tip.desc, current, DrawCells{lines[0]});
  lines[1].reserve(2 + tip.line.size());
  std::string scratch;
  commandPieces(tip, scratch, DrawCells{lines[1]});
  return lines;
}

void ItemBytes::FirstLine(const pages::Tip& tip, bool current, bool colour, std::string& out) {
  descPieces(tip.desc, current, DrawBytes{out, colour});
}

void ItemBytes::FirstLine(const tipindex::Tip& tip, bool current, bool colour, std::string& out) {
  descPieces(tip.desc, current, DrawBytes{out, colour});
}

void ItemBytes::SecondLine(const tipindex::Tip& tip, bool colour, std::string& out) {
  commandPieces(tip, text_, DrawBytes{out, colour});
}

void ItemBytes::SecondLine(const pages::Tip& tip, bool colour, std::string& out) {
  commandPieces(tip.cmd, scratch_, DrawBytes{out, colour});
}

}  // namespace app
