// The terminal layer's cost per frame.
//
// ListFrame: one redraw of the list screen (search line, five two-line
// tips, an empty line, the information line) through WriteCells and Flush
// into a writer that only counts, as the prompt redraws on every key.
//
// PrintStatic30k: static output of the all-tips page of a synthetic page
// tree cut at 30,000 tips, with a pseudo-terminal as the input terminal and
// the output into a second pseudo-terminal (the screen frame, with colour
// groups or without) or into a pipe (plain text), which a thread drains.
//
// Both report bytes per frame; ListFrame's argument selects colour groups
// (1) or plain characters (0).
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/staticoutput.h"
#include "app/tiplines.h"
#include "color/color.h"
#include "countingwriter.h"
#include "pages/page.h"
#include "pagetree.h"
#include "term/cells.h"
#include "term/console.h"
#include "term/framewriter.h"
#include "term/io.h"

namespace {

using benchtree::CountingWriter;

pages::TipRef makeTip(int i) {
  auto tip = std::make_shared<pages::Tip>();
  tip->desc = "Tip " + std::to_string(i) + ": copy files between directories, keeping their times";
  tip->cmd.command = "cp" + std::to_string(i % 97) +
                     " --preserve=timestamps {{source_file}} {{target/directory}}";
  return tip;
}

std::vector<pages::TipRef> makeTips(int n) {
  std::vector<pages::TipRef> tips;
  tips.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) tips.push_back(makeTip(i));
  return tips;
}

// The tips of every page of the synthetic tree, in page order, up to n.
std::vector<pages::TipRef> treeTips(std::size_t n) {
  std::vector<pages::TipRef> tips;
  for (const auto& generated : benchtree::GeneratePages(static_cast<int>(n / 3))) {
    const auto page = pages::ParsePage(generated.text);
    for (const pages::TipRef& tip : page->tips) {
      if (tips.size() == n) return tips;
      tips.push_back(tip);
    }
  }
  return tips;
}

void ListFrame(benchmark::State& state) {
  color::SetEnabledForTesting(state.range(0) != 0);
  const std::vector<pages::TipRef> tips = makeTips(5);
  const auto search = term::Cprint("Search: extr", 1);
  const auto info = term::Cprint("<ctrl-c> to exit, < / > to search.", 31);
  CountingWriter out;
  term::FrameWriter w(out);
  std::size_t frames = 0;
  for (auto _ : state) {
    (void)w.WriteCells(search);
    for (std::size_t i = 0; i < tips.size(); ++i) {
      for (const term::Line& line : app::RenderItem(*tips[i], {}, i == 2)) (void)w.WriteCells(line);
    }
    (void)w.WriteCells({});
    (void)w.WriteCells(info);
    (void)w.Flush();
    ++frames;
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(out.bytes_) / static_cast<double>(frames));
}
BENCHMARK(ListFrame)->Arg(0)->Arg(1);

// A pseudo-terminal with its output processing off; a thread drains its
// master (or the read end of a pipe) and counts the bytes.
struct Output {
  int master = -1, slave = -1;  // the terminal; or the pipe's read and write ends
  std::atomic<std::size_t> received{0};
  std::thread drain;

  explicit Output(bool terminal) {
    if (terminal) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      termios t{};
      tcgetattr(slave, &t);
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(slave, TCSANOW, &t);
    } else {
      int fds[2];
      if (pipe(fds) != 0) return;
      master = fds[0];
      slave = fds[1];
    }
    drain = std::thread([this] {
      std::vector<char> buf(1 << 16);
      for (;;) {
        const ssize_t n = read(master, buf.data(), buf.size());
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
      }
    });
  }
  ~Output() {
    // Closing the writing end ends the drain (EOF on a pipe, EIO on a
    // terminal's master).
    if (slave >= 0) close(slave);
    if (drain.joinable()) drain.join();
    if (master >= 0) close(master);
  }
};

void PrintStatic30k(benchmark::State& state) {
  const bool terminal = state.range(1) != 0;
  color::SetEnabledForTesting(state.range(0) != 0);
  const std::vector<pages::TipRef> tips = treeTips(30000);
  if (tips.size() != 30000) {
    state.SkipWithError("the tree has fewer tips");
    return;
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  std::size_t frames = 0;
  std::size_t bytes = 0;
  {
    Output out(terminal);
    if (slave < 0 || out.slave < 0) {
      state.SkipWithError("no output");
      return;
    }
    term::FdReader in(slave);
    term::FdWriter w(out.slave);
    term::Console console(in, w);
    for (auto _ : state) {
      if (auto st = app::PrintStatic(tips, console, w); !st) {
        state.SkipWithError(st.error().Message().c_str());
        break;
      }
      ++frames;
    }
    // Everything written has been read once the drain is joined.
    close(out.slave);
    out.slave = -1;
    out.drain.join();
    bytes = out.received.load();
  }
  close(slave);
  close(master);
  if (frames > 0) {
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(frames));
  }
}
// (colour groups, output a terminal): a terminal with and without colour,
// and plain text into a pipe.
BENCHMARK(PrintStatic30k)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
