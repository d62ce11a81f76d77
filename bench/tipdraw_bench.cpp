// Parsing every page of the synthetic tree and drawing every tip's two
// lines as bytes, as static output does: over the tree as generated, and
// over the same tree with the newer page forms mixed in (option and choice
// placeholders, escaped braces, quoted words).
//
//   build/bench/tipdraw_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/renderer.h"
#include "pagetree.h"
#include "pages/page.h"

namespace {

// The tree's page texts; with `forms`, every command line gets one of the
// newer forms in turn.
std::vector<std::string> pageTexts(bool forms) {
  std::vector<std::string> texts;
  const char* const kForms[] = {
      " {{[-C|--directory]}} {{path/to/directory}}",
      " --state {{on|off}}",
      " --format '\\{\\{.Id\\}\\}' {{container}}",
      " \"*.html\" 'a b' {{[-v|--verbose]}}",
      " {{\\{\\{Generator\\}\\}}} x",
  };
  std::size_t next = 0;
  for (const benchtree::GeneratedPage& page : benchtree::GeneratePages(6600)) {
    if (!forms) {
      texts.push_back(page.text);
      continue;
    }
    std::string t;
    std::size_t from = 0;
    // Each command line ends in "`\n"; the form goes before its backtick.
    while (true) {
      const std::size_t end = page.text.find("`\n", from);
      if (end == std::string::npos) break;
      if (end == 0 || page.text[end - 1] == '\n') {  // an opening backtick
        t.append(page.text, from, end + 2 - from);
        from = end + 2;
        continue;
      }
      t.append(page.text, from, end - from);
      t += kForms[next++ % std::size(kForms)];
      t += "`\n";
      from = end + 2;
    }
    t.append(page.text, from);
    texts.push_back(std::move(t));
  }
  return texts;
}

void BM_ParseAndDrawEveryTip(benchmark::State& state) {
  const std::vector<std::string> texts = pageTexts(state.range(0) != 0);
  std::size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  cli::ItemBytes item;
  std::string out;
  for (auto _ : state) {
    std::size_t drawn = 0;
    for (const std::string& text : texts) {
      const auto page = pages::ParsePage(text);
      for (const pages::TipRef& tip : page->Tips) {
        out.clear();
        item.FirstLine(*tip, false, true, out);
        item.SecondLine(*tip, true, out);
        drawn += out.size();
      }
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseAndDrawEveryTip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
