#include "app/staticoutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/tiplines.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "color/color.h"
#include "term/framewriter.h"

namespace app {

namespace {

// The bytes static output gathers before it sends them.
constexpr std::size_t kStaticChunk = 64 * 1024;

}  // namespace

namespace {

// The tips static output prints, one by one: the parsed records of a page,
// or all tips.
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

// Some of all tips, each after a line with its page's name.
struct FoundTips {
  const pages::AllTips& tips;
  std::span<const std::size_t> which;
  std::size_t size() const { return which.size(); }
  tipindex::Tip operator[](std::size_t i) const { return tips[which[i]]; }
  void Header(std::size_t i, bool colour, std::string& out) const {
    const std::string name = base::SafeText(tips.PageName(which[i]), false);
    out += colour ? color::Group(name, {color::kBold}) : name;
  }
};

// Appends the line that goes before tip i, when the tips have one; false
// when they have none.
template <class Tips>
bool header(const Tips& tips, std::size_t i, bool colour, std::string& out) {
  if constexpr (requires { tips.Header(i, colour, out); }) {
    tips.Header(i, colour, out);
    return true;
  } else {
    return false;
  }
}

// One frame of the screen writer holding every tip, sent in parts as it
// grows so that it is never held whole.
template <class Tips>
base::Status writeFrame(const Tips& tips, term::Writer& out, bool colour) {
  ItemBytes item;
  std::string line;
  term::FrameWriter w(out);
  for (std::size_t i = 0; i < tips.size(); ++i) {
    const auto& tip = tips[i];
    line.clear();
    if (header(tips, i, colour, line)) {
      (void)w.Write(line);
      line.clear();
    }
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
    if (header(tips, i, colour, buf)) buf += '\n';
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

template <class Tips>
base::Status printTips(const Tips& tips, term::Console& console, term::Writer& out) {
  // Only a terminal has a cursor to hide and lines to redraw, and only a
  // terminal on the input has the modes that go with it. Without one (cron,
  // a CI job, ssh without a terminal, setsid) the page is written as into a
  // file.
  const bool screen = out.Fd() >= 0 && isatty(out.Fd()) == 1 && isatty(console.In().Fd()) == 1;
  if (!screen) {
    // Nothing is drawn on the terminal, so its settings are left alone: a
    // pager at the other end of the pipe switches it meanwhile, and a
    // restore here would undo that (and the pager would later restore
    // ours). A closed pipe is a write error, not a death, and a reader
    // that has seen enough (`vesk -s | head`) is a normal end.
    const base::IgnoredSignals ignored({SIGPIPE});
    base::Status written = writeText(tips, out, color::Enabled());
    if (!written && written.error().Errno() == EPIPE) return {};
    return written;
  }
  term::RawMode raw(console, term::kListMode);
  if (!raw.ok()) return raw.Status();
  base::Status written = writeFrame(tips, out, color::Enabled());
  (void)raw.Close();
  return written;
}

}  // namespace

base::Status PrintStatic(const std::vector<pages::TipRef>& tips, term::Console& console,
                         term::Writer& out) {
  return printTips(RefTips{tips}, console, out);
}

base::Status PrintStaticAll(const pages::AllTips& tips, term::Console& console, term::Writer& out) {
  return printTips(AllTipsOf{tips}, console, out);
}

base::Status PrintFound(const pages::AllTips& tips, std::span<const std::size_t> which,
                        term::Console& console, term::Writer& out) {
  return printTips(FoundTips{tips, which}, console, out);
}

}  // namespace app
