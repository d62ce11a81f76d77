// The cost of one crafted page against an ordinary page of the same size
// (about 100 KB each): parsing, and parsing then drawing every tip as
// static output draws it.
//
// Pages (the argument):
//   0 ordinary: tips of the usual shape, two arguments each;
//   1 closers:  one command line "{{" followed by "}}" to the end, where
//               each "}}" would yield everything from the "{{" on;
//   2 long:     one command line "{{", 50,000 bytes of text, then "}}" to
//               the end, where each argument would copy the 50,000 bytes.
//
// held_bytes is the heap the parsed page holds (glibc's allocated bytes
// after parsing minus before), page_bytes the size of the page text.
#include <malloc.h>

#include <string>

#include <benchmark/benchmark.h>

#include "app/tiplines.h"
#include "color/color.h"
#include "pages/page.h"

namespace {

constexpr std::size_t kPageBytes = 100'000;

std::string head() { return "# crafted\n\n> A page of about 100 KB.\n\n"; }

std::string ordinaryPage() {
  std::string text = head();
  for (int i = 0; text.size() < kPageBytes; ++i) {
    text += "- Extract the archive number " + std::to_string(i) + " into a directory:\n\n";
    text += "`tar --extract --file {{path/to/archive.tar}} --directory {{path/to/dir}}`\n\n";
  }
  return text;
}

std::string oneCommandPage(const std::string& after) {
  std::string text = head() + "- Crafted:\n\n`{{" + after;
  while (text.size() + 2 < kPageBytes) text += "}}";
  return text + "`\n";
}

std::string page(int which) {
  switch (which) {
    case 1:
      return oneCommandPage("");
    case 2:
      return oneCommandPage(std::string(50'000, 'x'));
    default:
      return ordinaryPage();
  }
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_Parse(benchmark::State& state) {
  const std::string text = page(static_cast<int>(state.range(0)));
  std::size_t held = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    auto parsed = pages::ParsePage(text);
    held = heapInUse() - before;
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["held_bytes"] = static_cast<double>(held);
  state.counters["page_bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseAndDraw(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  const std::string text = page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto parsed = pages::ParsePage(text);
    std::size_t cells = 0;
    for (const pages::TipRef& tip : parsed->tips) {
      for (const auto& line : app::RenderItem(*tip, {}, false)) cells += line.size();
    }
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndDraw)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
