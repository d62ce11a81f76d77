//
// Random commands, rich in braces, through RenderItem: never a read
// outside the text, always two lines, never a control character on screen.
// The description sanitiser runs on the same text. ItemBytes gives the
// bytes the screen writer gives RenderItem's lines, and the tip drawn from
// the pieces the tips index records is drawn the same. Bytes 5 and 6 stand
// for the escaped braces "\{\{" and "\}\}".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tiplines.h"
#include "base/safetext.h"
#include "color/color.h"
#include "pages/alltips.h"
#include "pages/page.h"
#include "term/framewriter.h"

namespace {

class Discard : public term::Writer {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override { return bytes.size(); }
};

// Bytes 0 to 3 stand for "{{", "}}", "{" and "}" so that random input is
// mostly braces; byte 4 ends the command (what follows goes to extra).
std::string expand(const std::uint8_t* data, std::size_t size, std::vector<std::string>& extra) {
  std::string cmd;
  std::string* cur = &cmd;
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 0: *cur += "{{"; break;
      case 1: *cur += "}}"; break;
      case 2: *cur += "{"; break;
      case 3: *cur += "}"; break;
      case 5: *cur += "\\{\\{"; break;
      case 6: *cur += "\\}\\}"; break;
      case 4:
        extra.emplace_back();
        cur = &extra.back();
        break;
      default: *cur += static_cast<char>(data[i]);
    }
  }
  return cmd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> extra;
  const std::string cmd = expand(data, size, extra);
  {
    const pages::Tip tip{cmd, pages::Command{cmd}};
    for (bool current : {false, true}) {
      const auto lines = app::RenderItem(tip, {}, current);
      if (lines.size() != 2) std::abort();
      for (const auto& line : lines) {
        for (const term::Cell& c : line) {
          if (base::IsUnsafeControl(static_cast<char32_t>(c.ch))) std::abort();
        }
      }
      // The bytes made straight from the tip are those of the cells.
      for (bool colour : {false, true}) {
        color::SetEnabledForTesting(colour);
        Discard out;
        term::FrameWriter cells(out), bytes(out);
        for (const auto& line : lines) (void)cells.WriteCells(line);
        app::ItemBytes item;
        std::string line;
        item.FirstLine(tip, current, colour, line);
        (void)bytes.Write(line);
        line.clear();
        item.SecondLine(tip, colour, line);
        (void)bytes.Write(line);
        if (bytes.Buffered() != cells.Buffered()) std::abort();
        // The same tip from its recorded pieces, as all tips draw it.
        std::vector<tipindex::Piece> pieces;
        pages::RecordPieces(cmd, pieces);
        const std::string whole = "`" + cmd + "`";
        const tipindex::Tip recorded{cmd, whole, pieces};
        if (recorded.command() != cmd) std::abort();
        std::string again;
        item.FirstLine(recorded, current, colour, again);
        std::string first;
        item.FirstLine(tip, current, colour, first);
        if (again != first) std::abort();
        again.clear();
        line.clear();
        item.SecondLine(recorded, colour, again);
        item.SecondLine(tip, colour, line);
        if (again != line) std::abort();
        if (app::RenderItem(recorded, current) != lines) std::abort();
      }
    }
  }
  const std::string desc = base::SafeText(cmd, true);
  for (std::size_t i = 0; i < desc.size(); ++i) {
    const unsigned char b = desc[i];
    if (b < 0x20 && b != '\t' && b != '\n' && !(b == '\r' && i + 1 < desc.size() && desc[i + 1] == '\n')) {
      std::abort();
    }
  }
  return 0;
}
