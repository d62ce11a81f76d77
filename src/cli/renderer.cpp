#include "cli/renderer.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/bufferedwriter.h"

namespace cli {

namespace {

constexpr term::Attribute kCyan = color::kCyan;
constexpr term::Attribute kWhite = color::kWhite;
constexpr term::Attribute kBrightBlue = color::kBrightBlue;

constexpr term::Attribute kCyanAttrs[] = {kCyan};
constexpr term::Attribute kWhiteAttrs[] = {kWhite};
constexpr term::Attribute kBrightBlueAttrs[] = {kBrightBlue};
using Attrs = std::span<const term::Attribute>;

// The bytes static output gathers before it sends them.
constexpr std::size_t kStaticChunk = 64 * 1024;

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
  pages::Segment(cmd.Command, pieces);
  for (const pages::Piece& p : pieces) piece(p.text, p.placeholder ? Attrs(kCyanAttrs) : Attrs{});
}

// The same from the pieces recorded when the tip was read; `text` is
// scratch space for a piece with escaped braces.
template <class Piece>
void commandPieces(const tipindex::Tip& tip, std::string& text, Piece&& piece) {
  piece("  ", kWhiteAttrs);
  const std::string_view command = tip.command();
  std::size_t at = 0;
  for (const tipindex::Piece p : tip.pieces) {
    piece(pages::PieceText(command, at, p.length(), p.placeholder(), text),
          p.placeholder() ? Attrs(kCyanAttrs) : Attrs{});
    at += p.length();
  }
}

// Appends text as cells with the attribute list `attrs`, unsafe controls
// shown as U+FFFD.
struct DrawCells {
  term::Line& line;
  void operator()(std::string_view text, Attrs attrs) const {
    const std::size_t from = line.size();
    term::AppendCprint(line, text, attrs);
    for (std::size_t i = from; i < line.size(); ++i) {
      if (base::IsUnsafeControl(static_cast<char32_t>(line[i].Ch))) {
        line[i].Ch = base::kReplacementChar;
      }
    }
  }
};

// Appends the bytes the screen writer gives those cells.
struct DrawBytes {
  std::string& out;
  bool colour;
  void operator()(std::string_view text, Attrs attrs) const {
    term::AppendCellText(out, text, attrs, colour, true);
  }
};

}  // namespace

std::vector<term::Line> renderItem(const pages::Tip& tip, std::span<const int> matches,
                                   bool current) {
  (void)matches;
  std::vector<term::Line> lines(2);
  lines[0].reserve(2 + tip.Desc.size());
  descPieces(tip.Desc, current, DrawCells{lines[0]});
  lines[1].reserve(2 + tip.Cmd.Command.size());
  std::vector<pages::Piece> scratch;
  commandPieces(tip.Cmd, scratch, DrawCells{lines[1]});
  return lines;
}

std::vector<term::Line> renderItem(const tipindex::Tip& tip, bool current) {
  std::vector<term::Line> lines(2);
  lines[0].reserve(2 + tip.desc.size());
  descPieces(tip.desc, current, DrawCells{lines[0]});
  lines[1].reserve(2 + tip.line.size());
  std::string scratch;
  commandPieces(tip, scratch, DrawCells{lines[1]});
  return lines;
}

void ItemBytes::FirstLine(const pages::Tip& tip, bool current, bool colour, std::string& out) {
  descPieces(tip.Desc, current, DrawBytes{out, colour});
}

void ItemBytes::FirstLine(const tipindex::Tip& tip, bool current, bool colour, std::string& out) {
  descPieces(tip.desc, current, DrawBytes{out, colour});
}

void ItemBytes::SecondLine(const tipindex::Tip& tip, bool colour, std::string& out) {
  commandPieces(tip, text_, DrawBytes{out, colour});
}

void ItemBytes::SecondLine(const pages::Tip& tip, bool colour, std::string& out) {
  commandPieces(tip.Cmd, scratch_, DrawBytes{out, colour});
}

namespace {

// The tips static output prints, one by one: the parsed records of a page,
// or all tips with their recorded pieces.
struct RefTips {
  const std::vector<pages::TipRef>& tips;
  std::size_t size() const { return tips.size(); }
  const pages::Tip& operator[](std::size_t i) const { return *tips[i]; }
};

struct AllTipsOf {
  const pages::AllTips& tips;
  std::size_t size() const { return tips.Size(); }
  tipindex::Tip operator[](std::size_t i) const { return tips[i]; }
};

// One frame of the screen writer holding every tip, sent in parts as it
// grows so that it is never held whole.
template <class Tips>
base::Status writeFrame(const Tips& tips, term::Writer& out, bool colour) {
  ItemBytes item;
  std::string line;
  term::BufferedWriter w = term::NewBufferedWriter(out);
  for (std::size_t i = 0; i < tips.size(); ++i) {
    const auto& tip = tips[i];
    line.clear();
    item.FirstLine(tip, false, colour, line);
    // A line the writer refuses is left out.
    (void)w.Write(line);
    line.clear();
    item.SecondLine(tip, colour, line);
    (void)w.Write(line);
    if (w.Buffered().size() >= kStaticChunk) {
      if (base::Status sent = w.Send(); !sent) return sent;
    }
  }
  return w.Flush();
}

// Each line's text, then a line feed: for an output with no screen to
// redraw. The lines never hold a line break (it is an unsafe control).
template <class Tips>
base::Status writeText(const Tips& tips, term::Writer& out, bool colour) {
  ItemBytes item;
  std::string buf;
  for (std::size_t i = 0; i < tips.size(); ++i) {
    const auto& tip = tips[i];
    item.FirstLine(tip, false, colour, buf);
    buf += '\n';
    item.SecondLine(tip, colour, buf);
    buf += '\n';
    if (buf.size() >= kStaticChunk) {
      if (base::Status sent = term::WriteAll(out, buf); !sent) return sent;
      buf.clear();
    }
  }
  return term::WriteAll(out, buf);
}

// SIGPIPE ignored for the life of the object: a closed pipe is a write
// error, reported, not a death.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~PipeSignalIgnored() { sigaction(SIGPIPE, &old_, nullptr); }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

template <class Tips>
base::Status printTips(const Tips& tips, term::Console& console, term::Writer& out) {
  // Only a terminal has a cursor to hide and lines to redraw.
  const bool screen = out.Fd() >= 0 && isatty(out.Fd()) == 1;
  if (!screen) {
    // Nothing is drawn on the terminal, so its settings are left alone: a
    // pager at the other end of the pipe switches it meanwhile, and a
    // restore here would undo that (and the pager would later restore
    // ours). Standard input must still be a terminal, as for the switch.
    termios settings {};
    if (tcgetattr(console.In().Fd(), &settings) != 0) return base::Fail(base::SysError(errno));
    const PipeSignalIgnored ignored;
    return writeText(tips, out, color::Enabled());
  }
  term::RawMode raw(console, term::kListMode);
  if (!raw.ok()) return raw.status();
  base::Status written = writeFrame(tips, out, color::Enabled());
  (void)raw.Close();
  return written;
}

}  // namespace

base::Status printStatic(const std::vector<pages::TipRef>& tips, term::Console& console,
                         term::Writer& out) {
  return printTips(RefTips{tips}, console, out);
}

base::Status printStaticAll(const pages::AllTips& tips, term::Console& console, term::Writer& out) {
  return printTips(AllTipsOf{tips}, console, out);
}

}  // namespace cli
