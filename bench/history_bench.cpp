// The history's cost on the way to the first frame: reading a file of
// 10,000 records and ranking them, against reading the same bytes alone;
// and the cost of recording one run.
//
//   build/bench/history_bench [--benchmark_filter=...]
//
// The records are made up like real ones: 400 tips of 40 to 90 bytes,
// picked with a skew (a few run often), each with one or two values.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "history/recall.h"
#include "history/store.h"
#include "history/summary.h"

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

struct Fixture {
  std::string dir;
  std::string path;
  std::size_t bytes = 0;

  explicit Fixture(int records) {
    char tmpl[] = "/tmp/vesk-history-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    path = dir + "/history";
    std::mt19937 rng(7);
    std::string all;
    for (int i = 0; i < records; ++i) {
      // Squared: low tips come far more often.
      const auto u = std::uniform_real_distribution<double>(0, 1)(rng);
      const int tip = static_cast<int>(u * u * 400);
      history::Record r;
      r.time = kNow - static_cast<std::int64_t>(records - i) * 3600;
      r.page = "page" + std::to_string(tip);
      r.command = r.page + " --option-" + std::to_string(tip) + " {{path/to/input_file}}" +
                  std::string(static_cast<std::size_t>(tip % 40), 'x') + " {{value}}";
      r.values = {{"path/to/input_file", "some/dir/file" + std::to_string(i % 97) + ".txt"},
                  {"value", std::to_string(i)}};
      all += history::Encode(r);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) ::abort();
    ::close(fd);
    bytes = all.size();
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

// Reading and checking every record, then the frecency order the all-tips
// list is sorted by: what the first frame waits for.
void BM_LoadAndRank(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const history::History h = history::History::Load(f.path);
    auto ranked = h.Frecent(kNow);
    benchmark::DoNotOptimize(ranked.data());
  }
  state.counters["file_bytes"] = static_cast<double>(f.bytes);
}
BENCHMARK(BM_LoadAndRank)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What the first frame waits for when the summary a recording run leaves
// beside the file may be taken: reading and checking it, then the order.
void BM_LoadSummaryAndRank(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  history::RewriteSummary(f.path, kNow);
  for (auto _ : state) {
    const auto h = history::LoadSummary(f.path, kNow);
    if (!h) {
      state.SkipWithError("the summary was not taken");
      break;
    }
    auto ranked = h->Frecent(kNow);
    benchmark::DoNotOptimize(ranked.data());
  }
}
BENCHMARK(BM_LoadSummaryAndRank)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor: the same file's bytes read, nothing checked.
void BM_ReadOnly(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    history::FileBytes b = history::ReadTrusted(f.path);
    benchmark::DoNotOptimize(b.data.get());
  }
}
BENCHMARK(BM_ReadOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The values of one placeholder, for an argument line's Up and its hint.
void BM_Values(benchmark::State& state) {
  Fixture f(10000);
  const history::History h = history::History::Load(f.path);
  for (auto _ : state) {
    auto values = h.Values("page3", "path/to/input_file");
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_Values)->Unit(benchmark::kMicrosecond);

// From the pick of a tip to its first argument line's values, when the
// list was shown from the summary: the file's bytes read, then the values
// of the first placeholder found in them.
void BM_PickToValues(benchmark::State& state) {
  Fixture f(10000);
  for (auto _ : state) {
    const history::History h = history::History::Unread(history::ReadTrusted(f.path));
    auto values = h.Values("page3", "path/to/input_file");
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_PickToValues)->Unit(benchmark::kMicrosecond);

// The same before the bytes were left unread: every record read and
// checked, then the values.
void BM_PickToValuesReadingAll(benchmark::State& state) {
  Fixture f(10000);
  for (auto _ : state) {
    const history::History h = history::History::Load(f.path);
    auto values = h.Values("page3", "path/to/input_file");
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_PickToValuesReadingAll)->Unit(benchmark::kMicrosecond);

// Recording one run into a file of 10,000 records (no compaction: the
// file is cut back to its size each round, and its summary made again to
// match, so that each round adds the run to a summary in step).
void BM_Append(benchmark::State& state) {
  Fixture f(10000);
  history::RewriteSummary(f.path, ::time(nullptr));
  const history::Record r{kNow, "tar", "tar -xf {{archive}}", "", {{"archive", "backup.tar"}}};
  for (auto _ : state) {
    if (!history::Append(f.path, r, std::size_t{1} << 30)) state.SkipWithError("append failed");
    state.PauseTiming();
    if (::truncate(f.path.c_str(), static_cast<off_t>(f.bytes)) != 0) state.SkipWithError("truncate");
    history::RewriteSummary(f.path, ::time(nullptr));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Append)->Unit(benchmark::kMicrosecond);

// The same when the summary is out of step and made again from the whole
// file: once a day, or after a compaction.
void BM_AppendRebuild(benchmark::State& state) {
  Fixture f(10000);
  const history::Record r{kNow, "tar", "tar -xf {{archive}}", "", {{"archive", "backup.tar"}}};
  for (auto _ : state) {
    if (!history::Append(f.path, r, std::size_t{1} << 30)) state.SkipWithError("append failed");
    state.PauseTiming();
    if (::truncate(f.path.c_str(), static_cast<off_t>(f.bytes)) != 0) state.SkipWithError("truncate");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AppendRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
