// The list prompt over the all-tips list of the synthetic 30,000-tip tree
// (bench/pagetree.h, 6,600 pages), in process and as whole processes.
//
// In process:
//   BM_TypingSearch     "extrac" typed into the list, a key at a time: Search
//                       plus Items() and the window's matches (what the list
//                       alone costs per key).
//   BM_TypingKeyToFrame the same keys through the prompt: onKey (the search)
//                       and render into a writer that only counts. Goal:
//                       within 1.2x BM_TypingSearch.
//   BM_KeyToFrameMedian/p  the median over those keys of one key through the
//                       prompt, with a pause of p ms between keys (as a
//                       typist's; caches grow cold in it).
//   BM_FrameBytes/n     bytes of one frame over a list of n tips: bounded by
//                       the frame's lines, not by n.
//   BM_ScanSortFloor/p  per prefix of "extrac": a plain scan of the same
//                       descriptions (ASCII-case-insensitive subsequence)
//                       and a sort of the hits by a simple score; the time
//                       is the median over the six prefixes, with a pause of
//                       p ms before each.
//   BM_ReadFloor        one thread listing both page directories and reading
//                       every page file with open/read/close.
//   BM_ReadFloorGerman  the same over the English directories and a German
//                       translation of every second page (pages.de): each
//                       name read once, from German where it is there.
//
// Whole processes, standard input and output a pseudo-terminal (manual
// time, microseconds):
//   BM_ProcTrue         spawning /bin/true until it has ended: subtract it.
//   BM_ProcFirstFrame/English  spawning `vesk` (all tips) until the first frame's
//                       information line has arrived, with no tips index to
//                       read or write (the pages are read). Goals: below
//                       1.0x BM_ReadFloor on 15 cores, within 1.5x on 2
//                       (taskset -c 0,1).
//   BM_ProcFirstFrame/German  the same with LANG=de_DE.UTF-8, against
//                       BM_ReadFloorGerman: the same goals.
//   BM_ProcFirstFrame/Indexed  the same as English with a matching tips
//                       index. Goal: within 0.1x BM_ReadFloor on 2 cores, a
//                       few milliseconds from BM_ProcFirstFrame/Tar.
//   BM_ProcFirstFrame/Tar  the same for `vesk tar`, one page.
//   BM_ProcFirstFrame/IndexedHistory, /TarHistory  Indexed and Tar with a
//                       history of 10,000 runs to read (and, for all tips, to
//                       list first). Goal: at most 0.3 ms above Indexed and Tar.
//                       Each case also gives the tenth percentile of its
//                       runs (p10_us), steadier than the median for a
//                       difference this small.
//   BM_WarmRanFirst/h   in process: the tips index loaded (h=0), and the
//                       history's summary read and ranked and the first
//                       window's five tips run found and checked too (h=1):
//                       what the history adds; the index loaded and the
//                       summary read and ranked, without the lookup (h=2).
//   BM_ProcPtyEcho      the transport alone: a key through the terminal to
//                       /bin/cat and back, timed the same way.
//   BM_ProcKeyToFrame   the median time from writing a key to the arrival of
//                       its whole frame, typing "/extrac" with 30 ms between
//                       keys (a fast typist). Goal: within 2.4x
//                       BM_ScanSortFloor.
//   BM_ProcPasteToFrame 10 KB pasted into search mode in one write, until
//                       the frame showing all of it has arrived. Goal: 0.5 s.
//   BM_ProcPasteThenQuit the same paste with Ctrl-C behind it, until vesk
//                       has ended. Goal: within 0.2 s of the paste's frame.
//
// Interleave the runs:
//   build/bench/prompt_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true   (one command line)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/chooser.h"
#include "app/memory.h"
#include "app/tiplines.h"
#include "color/color.h"
#include "config/clone.h"
#include "config/configurer.h"
#include "countingwriter.h"
#include "history/record.h"
#include "history/summary.h"
#include "pages/pages.h"
#include "pagetree.h"
#include "prompt/controller.h"
#include "prompt/list.h"
#include "prompt/screens.h"
#include "readfloor.h"
#include "searchfloor.h"
#include "term/framewriter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


namespace {

constexpr std::string_view kTyping = "extrac";

struct Tree {
  fs::path home;
  pages::PageRef all;
  std::vector<std::string> descs;
  std::vector<std::string> env;

  Tree() {
    char tmpl[] = "/tmp/vesk-prompt-bench-XXXXXX";
    home = mkdtemp(tmpl);
    setenv("HOME", home.c_str(), 1);
    // Only the tree decides what is read: no settings of the caller's own.
    setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"LANGUAGE", "VESK_LANGUAGE", "XDG_CONFIG_HOME", "VESK_OS"}) unsetenv(name);
    const auto generated = benchtree::GeneratePages(6600);
    benchtree::WriteTree(config::RepoDir(), generated);
    benchtree::WriteTranslation(config::RepoDir(), generated, "de");
    fs::copy_file(fs::path(VESK_SOURCE_DIR) / "examples/pages/common/tar.md",
                  fs::path(config::RepoDir()) / "pages/common/tar.md",
                  fs::copy_options::overwrite_existing);
    // A clone as the tips index's key reads it: HEAD, its branch, the git
    // index file.
    const fs::path git = fs::path(config::RepoDir()) / ".git";
    fs::create_directories(git / "refs/heads");
    std::ofstream(git / "HEAD") << "ref: refs/heads/main\n";
    std::ofstream(git / "refs/heads/main") << std::string(40, 'a') << "\n";
    std::ofstream(git / "index") << "DIRC";
    std::ofstream(home / "not-a-folder") << "x";
    all = *pages::ReadAll(config::PagePlaces());
    for (const pages::TipRef& t : all->tips) descs.push_back(t->desc);
    env = {"HOME=" + home.string(), "TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
           "VESK_REPOSITORY=" + (home / "no-upstream").string(),
           "XDG_CACHE_HOME=" + (home / "cache").string()};
    // No tips index to read or write: XDG_CACHE_HOME names a plain file.
    noIndexEnv = env;
    noIndexEnv.back() = "XDG_CACHE_HOME=" + (home / "not-a-folder").string();
    germanEnv = noIndexEnv;
    germanEnv[2] = "LANG=de_DE.UTF-8";
    // A history of 10,000 runs of 400 of the tips, a few run far more
    // often than the rest, each with a value for its placeholders.
    historyEnv = env;
    historyEnv.push_back("XDG_STATE_HOME=" + (home / "state").string());
    fs::create_directories(home / "state/vesk");
    fs::permissions(home / "state/vesk", fs::perms::owner_all, fs::perm_options::replace);
    std::string records;
    for (int i = 0; i < 10000; ++i) {
      const std::size_t pick = static_cast<std::size_t>((i * 7919) % 400) * ((i * 31) % 3 == 0 ? 0 : 1);
      // Spread over the tips, as a user's are, not bunched in the first.
      const pages::Tip& tip = *all->tips[(pick * 7717) % all->tips.size()];
      history::Record r{1'700'000'000 + i * 600, tip.cmd.command.substr(0, tip.cmd.command.find(' ')),
                        tip.cmd.command, "", {}};
      r.values.push_back({"path/to/file", "value" + std::to_string(i % 50)});
      records += history::Encode(r);
    }
    std::ofstream(home / "state/vesk/history") << records;
    fs::permissions(home / "state/vesk/history", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    // The summary a recording run leaves beside it.
    history::RewriteSummary((home / "state/vesk/history").string(), std::time(nullptr));
  }
  std::vector<std::string> historyEnv;
  std::vector<std::string> germanEnv;
  std::vector<std::string> noIndexEnv;
  ~Tree() { fs::remove_all(home); }
};

Tree& T() {
  static Tree t;
  return t;
}

std::vector<prompt::Item> tipItems(std::size_t n) {
  std::vector<prompt::Item> items;
  for (const pages::TipRef& t : T().all->tips) {
    if (items.size() == n) break;
    items.push_back(prompt::Item::Of(t));
  }
  return items;
}

using benchtree::CountingWriter;

// The chooser's list over the first n tips: its controller, with each key
// drawn as the prompt draws it, into a counter.
struct Chooser {
  explicit Chooser(std::size_t n)
      : list(*prompt::NewList(tipItems(n), opts.lineSize)), ctl("", opts, list), writer(out) {
    ctl.SetItemRenderer([](const prompt::Item& item, std::span<const int> m, bool cur) {
      return app::RenderItem(*item.As<pages::Tip>(), m, cur);
    });
    ctl.SetInformation(app::Information);
    ctl.SetSelectionHandler([](const prompt::Item&) { return base::Status{}; });
  }
  // The keys, then one frame.
  void keys(std::string_view ks) {
    for (char k : ks) (void)ctl.Key(term::CharKey(static_cast<unsigned char>(k)));
    draw();
  }
  void key(const term::Key& k) {
    (void)ctl.Key(k);
    draw();
  }
  void draw() {
    for (term::Line& line : ctl.Screen(24)) {
      prompt::FitLine(line, 80);
      (void)writer.WriteCells(line);
    }
    (void)writer.Flush();
  }
  prompt::Options opts;
  prompt::List list;
  prompt::Controller ctl;
  CountingWriter out;
  term::FrameWriter writer;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Makes the next search start afresh instead of narrowing the last one.
void forget(prompt::List& list) {
  list.Search("");
  list.Search("\x01");
}

void BM_TypingSearch(benchmark::State& state) {
  prompt::List list = *prompt::NewList(tipItems(30000), 5);
  for (auto _ : state) {
    state.PauseTiming();
    forget(list);
    state.ResumeTiming();
    for (std::size_t k = 1; k <= kTyping.size(); ++k) {
      list.Search(kTyping.substr(0, k));
      const prompt::Window w = list.Items();
      for (const prompt::Item& item : w.items) benchmark::DoNotOptimize(list.Matches(item));
    }
  }
  state.counters["tips"] = static_cast<double>(list.Len());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTyping.size()));
}
BENCHMARK(BM_TypingSearch)->Unit(benchmark::kMillisecond);

// One key: the search for the first k characters of "extrac" after the
// search for the first k - 1.
void BM_KeySearch(benchmark::State& state) {
  prompt::List list = *prompt::NewList(tipItems(30000), 5);
  const auto k = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    forget(list);
    if (k > 1) list.Search(kTyping.substr(0, k - 1));
    state.ResumeTiming();
    list.Search(kTyping.substr(0, k));
    const prompt::Window w = list.Items();
    for (const prompt::Item& item : w.items) benchmark::DoNotOptimize(list.Matches(item));
  }
  state.counters["hits"] = static_cast<double>(list.Len());
}
BENCHMARK(BM_KeySearch)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

// What the first frame waits for in process: every page read, the list
// made.
void BM_ReadAllAndList(benchmark::State& state) {
  (void)T();
  for (auto _ : state) {
    auto page = pages::ReadAll(config::PagePlaces());
    std::vector<prompt::Item> items;
    items.reserve((*page)->tips.size());
    for (const pages::TipRef& t : (*page)->tips) items.push_back(prompt::Item::Of(t));
    if (state.range(0)) benchmark::DoNotOptimize(prompt::NewList(std::move(items), 5));
  }
}
BENCHMARK(BM_ReadAllAndList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chooser's list of every tip: the items (0), and the list made of them (1).
void BM_MakeList(benchmark::State& state) {
  (void)T();
  for (auto _ : state) {
    std::vector<prompt::Item> items;
    items.reserve(T().all->tips.size());
    for (const pages::TipRef& t : T().all->tips) items.push_back(prompt::Item::Of(t));
    if (state.range(0)) benchmark::DoNotOptimize(prompt::NewList(std::move(items), 5));
  }
}
BENCHMARK(BM_MakeList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TypingKeyToFrame(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  Chooser c(30000);
  (void)c.key(term::CharKey('/'));
  std::size_t frames = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)c.key(term::CtrlKey('U'));  // an empty search text
    forget(c.list);
    const std::size_t before = c.out.bytes_;
    state.ResumeTiming();
    for (char ch : kTyping) (void)c.key(term::CharKey(static_cast<unsigned char>(ch)));
    frames += kTyping.size();
    bytes += c.out.bytes_ - before;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_TypingKeyToFrame)->Unit(benchmark::kMillisecond);

// The median over the keys of "extrac" of one key through the prompt, with
// the given pause in milliseconds between keys (caches grow cold in it, as
// they do between a typist's keys).
void BM_KeyToFrameMedian(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  Chooser c(30000);
  (void)c.key(term::CharKey('/'));
  const auto pause = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    (void)c.key(term::CtrlKey('U'));
    forget(c.list);
    std::vector<double> each;
    for (char ch : kTyping) {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      const auto t0 = Clock::now();
      (void)c.key(term::CharKey(static_cast<unsigned char>(ch)));
      each.push_back(seconds(Clock::now() - t0));
    }
    state.SetIterationTime(median(each));
  }
}

void BM_FrameBytes(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  Chooser c(static_cast<std::size_t>(state.range(0)));
  std::size_t frames = 0;
  const std::size_t before = c.out.bytes_;
  for (auto _ : state) {
    (void)c.key(term::NamedKey(term::KeyKind::Down));  // a redraw
    ++frames;
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(c.out.bytes_ - before) / static_cast<double>(frames);
  state.counters["tips"] = static_cast<double>(c.list.Len());
}
BENCHMARK(BM_KeyToFrameMedian)->Arg(0)->Arg(30)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBytes)->Arg(5)->Arg(300)->Arg(30000)->Unit(benchmark::kMicrosecond);


void BM_ScanSortFloor(benchmark::State& state) {
  const std::vector<std::string>& texts = T().descs;
  std::vector<benchtree::FloorHit> hits;
  const auto pause = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    std::vector<double> each;
    for (std::size_t k = 1; k <= kTyping.size(); ++k) {
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(benchtree::FloorSearch(texts, kTyping.substr(0, k), hits));
      each.push_back(seconds(Clock::now() - t0));
    }
    state.SetIterationTime(median(each));
  }
  state.counters["tips"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_ScanSortFloor)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanSortFloor)->Arg(30)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);


void BM_ReadFloor(benchmark::State& state) {
  // The tree first: it points HOME at its own folder, which fixes where the
  // pages are.
  (void)T();
  const std::string repo = config::RepoDir();
  for (auto _ : state) {
    benchmark::DoNotOptimize(benchtree::ReadDirFloor(repo + "/pages/common/") + benchtree::ReadDirFloor(repo + "/pages/linux/"));
  }
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMicrosecond);

void BM_ReadFloorGerman(benchmark::State& state) {
  (void)T();
  const std::string repo = config::RepoDir();
  const std::vector<std::string> dirs = {repo + "/pages.de/common/", repo + "/pages.de/linux/",
                                         repo + "/pages/common/", repo + "/pages/linux/"};
  for (auto _ : state) benchmark::DoNotOptimize(benchtree::ReadFirstOfDirsFloor(dirs));
}
BENCHMARK(BM_ReadFloorGerman)->Unit(benchmark::kMicrosecond);

// One spawned process at a pseudo-terminal, its output collected with the
// escape sequences taken out.
class Proc {
 public:
  explicit Proc(std::vector<std::string> args, bool raw = false,
                const std::vector<std::string>* environment = nullptr) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    if (raw) {
      termios t{};
      tcgetattr(slave_, &t);
      cfmakeraw(&t);
      tcsetattr(slave_, TCSANOW, &t);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    env_ = environment ? *environment : T().env;
    for (auto& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, slave_, 0);
    posix_spawn_file_actions_adddup2(&fa, slave_, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    start = Clock::now();
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Proc() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(slave_);
    close(master_);
  }
  bool ok() const { return pid_ > 0; }

  // Reads until `pred(text)` holds for the text seen since `from`; false on
  // a time-out of 10 s.
  template <class P>
  bool WaitFor(std::size_t from, P pred) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!pred(std::string_view(text_).substr(std::min(from, text_.size())))) {
      pollfd p{master_, POLLIN, 0};
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "no output for 10 s\n");
        return false;
      }
      if (poll(&p, 1, 100) <= 0) continue;
      if (!drainOnce()) return false;
    }
    return true;
  }
  // One read of what the program drew; false at its end.
  bool drainOnce() {
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      std::fprintf(stderr, "read from the terminal: %s\n", n == 0 ? "end" : std::strerror(errno));
      return false;
    }
    bytes += static_cast<std::size_t>(n);
    strip(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }
  bool WaitText(std::size_t from, std::string_view s) {
    return WaitFor(from, [s](std::string_view t) { return t.find(s) != std::string_view::npos; });
  }
  std::size_t Seen() const { return text_.size(); }
  void Type(std::string_view s) { (void)!write(master_, s.data(), s.size()); }
  // Writes all of s, reading what the program draws meanwhile so that
  // neither side waits on a full terminal buffer.
  void TypeAll(std::string_view s) {
    while (!s.empty()) {
      pollfd p[] = {{master_, POLLOUT, 0}, {master_, POLLIN, 0}};
      if (poll(p, 2, 100) <= 0) continue;
      if (p[1].revents & POLLIN) drainOnce();
      if (p[0].revents & POLLOUT) {
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = write(master_, s.data(), s.size());
        fcntl(master_, F_SETFL, flags);
        if (n > 0) s.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  }
  int Wait() {
    int status = 0;
    // Keep the terminal drained while the process ends.
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) break;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[65536];
        if (read(master_, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    pid_ = -1;
    return status;
  }

  Clock::time_point start;
  std::size_t bytes = 0;

 private:
  // Keeps the characters, drops CSI sequences ("\x1b[" ... final byte).
  void strip(std::string_view in) {
    for (char c : in) {
      switch (state_) {
        case 0:
          if (c == '\x1b') {
            state_ = 1;
          } else {
            text_ += c;
          }
          break;
        case 1: state_ = c == '[' ? 2 : 0; break;
        default:
          if (c >= 0x40 && c <= 0x7e) state_ = 0;
          break;
      }
    }
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::vector<std::string> env_;
  int state_ = 0;
  std::string text_;
};

constexpr std::string_view kInfo = "to search.";

void BM_ProcTrue(benchmark::State& state) {
  for (auto _ : state) {
    Proc p({"/bin/true"});
    if (!p.ok()) {
      state.SkipWithError("spawn failed");
      break;
    }
    (void)p.Wait();
    state.SetIterationTime(seconds(Clock::now() - p.start));
  }
}
BENCHMARK(BM_ProcTrue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

// Makes the tips index of the tree (a static run into the terminal).
bool MakeIndex() {
  Proc p({VESK_BINARY, "-s"});
  return p.ok() && p.Wait() == 0 && fs::exists(T().home / "cache/vesk/tips.index");
}

enum class FirstFrame { English, German, Indexed, Tar, IndexedHistory, TarHistory };

void BM_ProcFirstFrame(benchmark::State& state, FirstFrame what) {
  (void)T();
  if ((what == FirstFrame::Indexed || what == FirstFrame::IndexedHistory) && !MakeIndex()) {
    state.SkipWithError("no index made");
    return;
  }
  std::vector<std::string> args = {VESK_BINARY};
  if (what == FirstFrame::Tar || what == FirstFrame::TarHistory) args.push_back("tar");
  const bool past = what == FirstFrame::IndexedHistory || what == FirstFrame::TarHistory;
  const std::vector<std::string>* env = what == FirstFrame::German    ? &T().germanEnv
                                        : what == FirstFrame::English ? &T().noIndexEnv
                                        : past                        ? &T().historyEnv
                                                                      : nullptr;
  std::vector<double> times;
  for (auto _ : state) {
    Proc p(args, false, env);
    if (!p.ok() || !p.WaitText(0, kInfo)) {
      state.SkipWithError("no first frame");
      break;
    }
    times.push_back(seconds(Clock::now() - p.start));
    state.SetIterationTime(times.back());
    p.Type("\x03");
    (void)p.Wait();
  }
  // A machine's noise only ever adds: the fastest tenth of the runs shows
  // what the work itself costs, and a difference of a tenth of a
  // millisecond between two cases, more steadily than their medians.
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["p10_us"] = times[times.size() / 10] * 1e6;
  }
}
BENCHMARK_CAPTURE(BM_ProcFirstFrame, English, FirstFrame::English)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_ProcFirstFrame, German, FirstFrame::German)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_ProcFirstFrame, Indexed, FirstFrame::Indexed)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_ProcFirstFrame, Tar, FirstFrame::Tar)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_ProcFirstFrame, IndexedHistory, FirstFrame::IndexedHistory)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_ProcFirstFrame, TarHistory, FirstFrame::TarHistory)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

// In process, what the history adds to a warm first frame of all tips:
// the tips index loaded (arg 0), then also the history's summary read and
// ranked and the first window's tips run found (arg 1), as
// BM_ProcFirstFrame/Indexed and /IndexedHistory spend it; arg 2 loads the
// index and reads and ranks the summary (which a run does on a thread of
// its own, beside the index), without the lookup: arg 2 - arg 0 is the
// summary's share.
void BM_WarmRanFirst(benchmark::State& state) {
  (void)T();
  static const std::string index = [] {
    const std::string path = (T().home / "bench-cache/tips.index").string();
    fs::create_directories(T().home / "bench-cache");
    fs::permissions(T().home / "bench-cache", fs::perms::owner_all, fs::perm_options::replace);
    auto cold = pages::AllTips::Load(config::PagePlaces(), path);
    if (cold) (*cold)->Save();
    return path;
  }();
  const std::string historyFile = (T().home / "state/vesk/history").string();
  std::size_t first = 0;
  for (auto _ : state) {
    auto all = pages::AllTips::Load(config::PagePlaces(), index);
    if (!all || !(*all)->FromIndex()) {
      state.SkipWithError("no warm index");
      break;
    }
    if (state.range(0) >= 1) {
      const auto now = app::NowSeconds();
      const auto summed = history::LoadSummary(historyFile, now);
      if (!summed) {
        state.SkipWithError("no history summary");
        break;
      }
      const std::vector<history::Ran> ranked = summed->Frecent(now);
      // The first frame's five tips (the list's window).
      first = state.range(0) == 1 ? app::RanTips(*all, ranked).Next(5).size() : ranked.size();
    }
    benchmark::DoNotOptimize((**all)[0]);
  }
  state.counters["first"] = static_cast<double>(first);
}
BENCHMARK(BM_WarmRanFirst)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ProcKeyToFrame(benchmark::State& state) {
  (void)T();
  std::vector<double> all;
  std::size_t frameBytes = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    Proc p({VESK_BINARY});
    if (!p.ok() || !p.WaitText(0, kInfo)) {
      state.SkipWithError("no first frame");
      break;
    }
    std::string typed;
    std::vector<double> each;
    bool failed = false;
    for (char ch : "/" + std::string(kTyping)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (ch != '/') typed += ch;
      const std::string line = "Search  " + typed + "\u2588";
      const std::size_t from = p.Seen();
      const std::size_t bytesBefore = p.bytes;
      const auto t0 = Clock::now();
      p.Type(std::string_view(&ch, 1));
      // The frame is whole once its search line and, after it, the
      // information line (or "Not found.") have arrived.
      const bool whole = p.WaitFor(from, [&](std::string_view t) {
        const auto at = t.find(line);
        if (at == std::string_view::npos) return false;
        const auto rest = t.substr(at);
        return rest.find(kInfo) != std::string_view::npos ||
               rest.find("Not found.") != std::string_view::npos;
      });
      if (!whole) {
        failed = true;
        break;
      }
      if (ch != '/') {
        each.push_back(seconds(Clock::now() - t0));
        frameBytes += p.bytes - bytesBefore;
        ++frames;
      }
    }
    if (failed) {
      state.SkipWithError("a frame did not arrive");
      break;
    }
    const double m = median(each);
    all.push_back(m);
    state.SetIterationTime(m);
    p.Type("\x03");
    (void)p.Wait();
  }
  if (frames > 0) {
    state.counters["bytes_per_frame"] = static_cast<double>(frameBytes) / static_cast<double>(frames);
  }
}
BENCHMARK(BM_ProcKeyToFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// A paste into search mode over the all-tips list: 10 KB written to the
// terminal in one piece, timed from the write to the arrival of the frame
// that shows all of it (its search line, then "Not found."). Goal: 0.5 s.
constexpr std::size_t kPasteBytes = 10 * 1024;

std::string pasteText() {
  std::string text;
  while (text.size() < kPasteBytes) text += "extract the files ";
  text.resize(kPasteBytes);
  return text;
}

// Starts vesk over all tips and enters search mode; false on a time-out.
bool startSearching(Proc& p) {
  if (!p.ok() || !p.WaitText(0, kInfo)) return false;
  const std::size_t from = p.Seen();
  p.Type("/");
  return p.WaitText(from, "Search  \u2588");
}

void BM_ProcPasteToFrame(benchmark::State& state) {
  (void)T();
  const std::string text = pasteText();
  const std::string line = "Search  " + text + "\u2588";
  for (auto _ : state) {
    Proc p({VESK_BINARY});
    if (!startSearching(p)) {
      state.SkipWithError("no search line");
      break;
    }
    const std::size_t from = p.Seen();
    const auto t0 = Clock::now();
    p.TypeAll(text);
    const bool whole = p.WaitFor(from, [&](std::string_view t) {
      const auto at = t.find(line);
      return at != std::string_view::npos && t.substr(at).find("Not found.") != std::string_view::npos;
    });
    if (!whole) {
      state.SkipWithError("the paste's frame did not arrive");
      break;
    }
    state.SetIterationTime(seconds(Clock::now() - t0));
    p.Type("\x03");
    (void)p.Wait();
  }
}
BENCHMARK(BM_ProcPasteToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same paste with Ctrl-C right behind it, in the same write: the time
// from the write until vesk has ended. Goal: the paste's time and 0.2 s.
void BM_ProcPasteThenQuit(benchmark::State& state) {
  (void)T();
  const std::string text = pasteText() + "\x03";
  for (auto _ : state) {
    Proc p({VESK_BINARY});
    if (!startSearching(p)) {
      state.SkipWithError("no search line");
      break;
    }
    const auto t0 = Clock::now();
    p.TypeAll(text);
    (void)p.Wait();
    state.SetIterationTime(seconds(Clock::now() - t0));
  }
}
BENCHMARK(BM_ProcPasteThenQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The transport alone: a key through the pseudo-terminal to /bin/cat (raw
// mode) and back, timed as BM_ProcKeyToFrame times a key.
void BM_ProcPtyEcho(benchmark::State& state) {
  for (auto _ : state) {
    Proc p({"/bin/cat"}, true);
    if (!p.ok()) {
      state.SkipWithError("spawn failed");
      break;
    }
    std::vector<double> each;
    for (char ch : kTyping) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const std::size_t from = p.Seen();
      const auto t0 = Clock::now();
      p.Type(std::string_view(&ch, 1));
      if (!p.WaitText(from, std::string_view(&ch, 1))) break;
      each.push_back(seconds(Clock::now() - t0));
    }
    state.SetIterationTime(median(each));
  }
}
BENCHMARK(BM_ProcPtyEcho)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
