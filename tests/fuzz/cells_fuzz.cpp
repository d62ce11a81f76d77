//
// Random bytes through Cprint and the screen writer, with colour text on
// and off: one cell per code point, a line is refused exactly when it holds
// a carriage return or line feed, and a flushed frame is the buffered bytes
// followed by the line-clear; CellBytes gives the text the bytes WriteCells
// gives its cells.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "color/color.h"
#include "term/cells.h"
#include "term/framewriter.h"
#include "term/io.h"

#include "../support/term_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool colour = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  color::SetEnabledForTesting(colour);

  const auto cells = term::Cprint(text, 36, 1);
  if (cells.size() != base::RuneCount(text)) std::abort();
  std::string plain;
  for (const term::Cell& c : cells) {
    if (c.attr.size() != 2) std::abort();
    base::AppendRune(plain, static_cast<char32_t>(c.ch));
  }

  testing_term::RecordingWriter out;
  out.maxChunk = 7;  // partial writes, to exercise the loop
  term::FrameWriter w(out);
  auto r = w.WriteCells(cells);
  const bool breaks = text.find_first_of("\r\n") != std::string_view::npos;
  if (static_cast<bool>(r) == breaks) std::abort();
  if (!r && !w.Buffered().empty()) std::abort();
  if (r && !colour) {
    const std::string expected = std::string(term::kWrapOff) + std::string(term::kLineClear) +
                                 plain + "\n" + std::string(term::kWrapOn);
    if (w.Buffered() != expected) std::abort();
  }
  // The bytes made straight from the text are those of the cells.
  if (r) {
    std::string direct;
    const term::Attribute attrs[] = {36, 1};
    term::CellBytes(direct, colour ? term::Sgr::PerCell : term::Sgr::None).PutText(text, attrs, false);
    const std::string expected = std::string(term::kWrapOff) + std::string(term::kLineClear) +
                                 direct + "\n" + std::string(term::kWrapOn);
    if (w.Buffered() != expected) std::abort();
  }
  // Raw bytes as a line: the same rule.
  auto raw = w.Write(text);
  if (static_cast<bool>(raw) == breaks) std::abort();
  const std::string frame(w.Buffered());
  if (!w.Flush()) std::abort();
  if (out.all() != frame + std::string(term::kLineClear)) std::abort();
  return 0;
}
