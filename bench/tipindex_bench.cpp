// The warm path of all tips over the synthetic 30,000-tip tree
// (bench/pagetree.h, 6,600 pages) in process, and its parts:
//   BM_IndexLoad         the tips index file's header and tables checked
//                        (tipindex::Index::Load); its blocks are read later.
//   BM_Segmenting        every tip's command segmented, as drawing all of
//                        them (static output) does on the way.
//   BM_AllTipsWarm       AllTips::Load with a matching index: the key and
//                        the load, what a warm run spends before its first
//                        frame.
//   BM_EveryTipFirstRead the index loaded and every tip asked for once:
//                        each block read and checked, as the first search
//                        key or a static listing of all tips pays it.
//   BM_ReadFloor         one thread listing both page directories and
//                        reading every page file with open/read/close.
//
//   taskset -c 0,1 build/bench/tipindex_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true   (one command line)
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "config/clone.h"
#include "config/configurer.h"
#include "pages/alltips.h"
#include "pages/segment.h"
#include "pagetree.h"
#include "readfloor.h"
#include "tipindex/index.h"

namespace fs = std::filesystem;

namespace {

struct Warm {
  fs::path scratch;
  std::string index;
  std::string key;

  Warm() {
    char tmpl[] = "/tmp/vesk-bench-XXXXXX";
    scratch = mkdtemp(tmpl);
    setenv("HOME", scratch.c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_CONFIG_HOME");
    const fs::path repo = config::RepoDir();
    benchtree::WriteTree(repo, benchtree::GeneratePages(6600));
    // A clone as the index's key reads it.
    fs::create_directories(repo / ".git/refs/heads");
    std::ofstream(repo / ".git/HEAD") << "ref: refs/heads/main\n";
    std::ofstream(repo / ".git/refs/heads/main") << std::string(40, 'a') << "\n";
    std::ofstream(repo / ".git/index") << "DIRC";
    index = (scratch / ".cache/vesk/tips.index").string();
    auto cold = pages::AllTips::Load(config::PagePlaces(), index);
    if (cold) (*cold)->Save();
    key = pages::AllTipsKey(config::PagePlaces()).value_or("");
  }
  ~Warm() { fs::remove_all(scratch); }
};

Warm& Tree() {
  static Warm warm;
  return warm;
}

void BM_IndexLoad(benchmark::State& state) {
  const Warm& w = Tree();
  for (auto _ : state) {
    auto index = tipindex::Index::Load(w.index, w.key);
    if (!index) state.SkipWithError("no index");
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_IndexLoad)->Unit(benchmark::kMillisecond);

void BM_Segmenting(benchmark::State& state) {
  const Warm& w = Tree();
  const auto index = tipindex::Index::Load(w.index, w.key);
  if (!index) {
    state.SkipWithError("no index");
    return;
  }
  for (auto _ : state) {
    std::size_t placeholders = 0;
    for (std::size_t i = 0; i < index->Size(); ++i) {
      pages::ForEachPiece(index->Get(i)->command(), [&](std::size_t, std::size_t, bool p) { placeholders += p; });
    }
    benchmark::DoNotOptimize(placeholders);
  }
  state.counters["tips"] = static_cast<double>(index->Size());
}
BENCHMARK(BM_Segmenting)->Unit(benchmark::kMillisecond);

void BM_AllTipsWarm(benchmark::State& state) {
  const Warm& w = Tree();
  for (auto _ : state) {
    auto all = pages::AllTips::Load(config::PagePlaces(), w.index);
    if (!all || !(*all)->FromIndex()) state.SkipWithError("not from the index");
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_AllTipsWarm)->Unit(benchmark::kMillisecond);

void BM_EveryTipFirstRead(benchmark::State& state) {
  const Warm& w = Tree();
  for (auto _ : state) {
    auto index = tipindex::Index::Load(w.index, w.key);
    if (!index) {
      state.SkipWithError("no index");
      break;
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < index->Size(); ++i) bytes += index->Get(i)->desc.size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_EveryTipFirstRead)->Unit(benchmark::kMillisecond);

void BM_ReadFloor(benchmark::State& state) {
  Tree();
  const std::string repo = config::RepoDir();
  for (auto _ : state) {
    benchmark::DoNotOptimize(benchtree::ReadDirFloor(repo + "/pages/common/") +
                             benchtree::ReadDirFloor(repo + "/pages/linux/"));
  }
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
