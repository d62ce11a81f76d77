// One key typed in an argument line while the menu is open, in a directory
// of 10,000 entries of which a tenth have the argument's extension, with an
// empty word: the completer lists the directory twice (the extension's
// entries, then all), removes the repeats, and the frame is drawn into a
// buffer. The floor is one plain listing of the same directory (names read
// into a vector and sorted); the goal is OneKey within 2.5 times the floor.
// The bytes a key writes ("bytes" per key) are bounded by the rows shown.
//
//   build/bench/lineedit_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "base/uniquefd.h"
#include "lineedit/editor.h"
#include "lineedit/frame.h"
#include "lineedit/screen.h"
#include "term/keys.h"

namespace {

namespace fs = std::filesystem;

// A directory of `n` empty files, every tenth "*.txt", as the working
// directory for the process's lifetime.
class BigDir {
 public:
  explicit BigDir(int n) {
    char tmpl[] = "/tmp/vesk-bench-dir-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path_ = tmpl;
    for (int i = 0; i < n; ++i) {
      const std::string name = "entry-" + std::to_string(i) + (i % 10 == 0 ? ".txt" : ".dat");
      std::ofstream(path_ / name);
    }
    fs::current_path(path_);
  }
  ~BigDir() { fs::remove_all(path_); }

 private:
  fs::path path_;
};

BigDir& dir() {
  static BigDir d(10'000);
  return d;
}

void BM_PlainListing(benchmark::State& state) {
  dir();
  for (auto _ : state) {
    base::DirStream d(opendir("."));
    std::vector<std::string> names;
    while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_PlainListing)->Unit(benchmark::kMillisecond);

void BM_OneKey(benchmark::State& state) {
  dir();
  app::SetCurrentExtension(app::GetFileExtension("file.txt"));
  lineedit::Settings settings = app::ArgumentSettings("file.txt");
  settings.color = true;
  lineedit::Editor editor(settings);
  (void)editor.Feed(term::CtrlKey('I'));  // Tab: the menu comes up
  if (editor.Suggestions().size() != 10'000) state.SkipWithError("wrong listing");
  lineedit::Screen screen;
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A key that leaves the empty line as it is: the completer is asked
    // again, then one frame.
    (void)editor.Feed({term::KeyKind::Right});
    out.clear();
    screen.Draw(lineedit::Render(editor, 80, 24), out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["suggestions"] = static_cast<double>(editor.Suggestions().size());
}
BENCHMARK(BM_OneKey)->Unit(benchmark::kMillisecond);

// The parts of a key: the completer alone, and RemoveDuplicates over its
// joined lists.
void BM_Completer(benchmark::State& state) {
  dir();
  app::SetCurrentExtension(".txt");
  for (auto _ : state) benchmark::DoNotOptimize(app::FileExtCompleterFunc("", 0).data());
}
BENCHMARK(BM_Completer)->Unit(benchmark::kMillisecond);

void BM_RemoveDuplicates(benchmark::State& state) {
  std::vector<lineedit::Suggestion> joined;
  for (int i = 0; i < 10'000; i += 10) joined.push_back({"entry-" + std::to_string(i) + ".txt", ""});
  for (int i = 0; i < 10'000; ++i) {
    joined.push_back({"entry-" + std::to_string(i) + (i % 10 == 0 ? ".txt" : ".dat"), ""});
  }
  for (auto _ : state) benchmark::DoNotOptimize(app::RemoveDuplicates(joined).data());
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
