// Page parsing and lookup over a synthetic tree of about 6,600 pages, its
// tenfold, and the floor: listing both directories and reading every file
// with plain open/read/close on one thread.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "config/clone.h"
#include "config/configurer.h"
#include "pages/page.h"
#include "pages/pages.h"
#include "pagetree.h"
#include "readfloor.h"

namespace fs = std::filesystem;

namespace {

// Shared by the benchmarks below: both trees are written once, and the link decides which of them
// a read through the repository directory sees.
struct Trees {
  fs::path scratch;
  fs::path link;  // the repository directory, a link to one of the trees
  std::uint64_t bytes[2] = {0, 0};
  std::vector<benchtree::GeneratedPage> small;

  Trees() {
    char tmpl[] = "/tmp/vesk-bench-XXXXXX";
    scratch = mkdtemp(tmpl);
    // Set before RepoDir is called, so that a path derived from HOME falls inside scratch and is
    // removed with it.
    setenv("HOME", scratch.c_str(), 1);
    link = config::RepoDir();
    // Only the parent is made: the last component has to stay free for the symlink that Use
    // creates.
    fs::create_directories(link.parent_path());
    small = benchtree::GeneratePages(6600);
    bytes[0] = benchtree::WriteTree(scratch / "tree0", small);
    bytes[1] = benchtree::WriteTree(scratch / "tree1", benchtree::GeneratePages(66000, 7));
  }
  ~Trees() { fs::remove_all(scratch); }

  // Call this before any read through link. The remove drops the link itself, not the tree behind
  // it, and does nothing on the first call, when no link exists yet; without it, creating the
  // second link would throw.
  void Use(int which) {
    fs::remove(link);
    fs::create_directory_symlink(scratch / ("tree" + std::to_string(which)), link);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so writing the trees
// is never measured.
Trees& Tree() {
  static Trees trees;
  return trees;
}

void BM_ParsePage(benchmark::State& state) {
  const auto& pages = Tree().small;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // One iteration parses the whole small tree, so the reported time is for 6,600 pages, not for
    // one.
    for (const auto& p : pages) {
      benchmark::DoNotOptimize(pages::ParsePage(p.text));
      bytes += p.text.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_ParsePage)->Unit(benchmark::kMillisecond);

void BM_ReadAll(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Tree().Use(which);
  std::size_t tips = 0;
  for (auto _ : state) {
    auto all = pages::ReadAll(config::PagePlaces());
    tips = (*all)->tips.size();
    benchmark::DoNotOptimize(all);
  }
  // Heap held with every tip loaded, against the bytes of the page files.
  const auto before = mallinfo2().uordblks;
  auto all = pages::ReadAll(config::PagePlaces());
  const auto held = mallinfo2().uordblks - before;
  state.counters["tips"] = static_cast<double>(tips);
  state.counters["heap_MiB"] = static_cast<double>(held) / (1 << 20);
  state.counters["files_MiB"] = static_cast<double>(Tree().bytes[which]) / (1 << 20);
  state.counters["heap_per_file_byte"] = static_cast<double>(held) / static_cast<double>(Tree().bytes[which]);
}
BENCHMARK(BM_ReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state) {
  Tree().Use(static_cast<int>(state.range(0)));
  const std::string repo = config::RepoDir();
  for (auto _ : state) {
    // The sum uses both byte counts, so neither read can be dropped as unused.
    benchmark::DoNotOptimize(benchtree::ReadDirFloor(repo + "/pages/common/") +
                             benchtree::ReadDirFloor(repo + "/pages/linux/"));
  }
}
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
