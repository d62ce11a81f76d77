// Random argument vectors and output widths into the command-line parser.
//
// Input: one byte of width (signed; 127 and -128 stand for the extremes of
// int), then words separated by NUL bytes. The
// last segment, when there are at least two, is the text of an arguments
// file, and every "@..." word (longer than "@") is pointed at that file, so
// the parser reads fuzzed files but never wanders the disk. Checked: the
// outcome is one of the parser's forms, parsing is repeatable, help texts
// keep every word whole within the width, and completion candidates all
// start with the word being completed.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flags/flags.h"
#include "base/utf8.h"
#include "flags/usage.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The arguments file every "@" word points at, removed at exit.
char gArgsFile[] = "/tmp/vesk-flags-fuzz-XXXXXX";

std::string argsFile() {
  static const bool made = [] {
    const int fd = mkstemp(gArgsFile);
    check(fd >= 0);
    close(fd);
    std::atexit([] { unlink(gArgsFile); });
    return true;
  }();
  (void)made;
  return gArgsFile;
}

void writeFile(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  check(fd >= 0);
  check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fd);
}

struct Targets {
  bool c = false, u = false, s = false, r = false;
  std::vector<std::string> words;
};

flags::Outcome parse(const std::vector<std::string>& args, int width, Targets& t) {
  flags::Application app("vesk");
  app.Flag("clear-cache", 'c', "Clear local repository then clone github.com/vesk-pages/vesk", &t.c);
  app.Flag("update", 'u', "Pulls the latest commits from github.com/vesk-pages/vesk", &t.u);
  app.Flag("static", 's', "Static mode, application behaves like a conventional vesk client.", &t.s);
  app.Flag("random", 'r', "Random page for testing purposes.", &t.r);
  app.Arg("command", "Name of the command. (e.g. vesk grep)", &t.words);
  app.UsageExtension("Press ? for controls while application is running.\n");
  app.Version("vesk++ version 1.0-alpha");
  app.HelpShort('h');
  app.VersionShort('v');
  app.ArgCompleter([&args] { return args; });
  app.Width([width] { return width; });
  return app.Parse(args);
}

// Every line of a wrapped text fits the width or holds one word, and the
// words come out as they went in.
void checkWrap(std::string_view text, long width) {
  const std::vector<std::string> lines = flags::Wrap(text, width);
  check(!lines.empty());
  std::string joined, want;
  for (const std::string& line : lines) {
    check(line.find('\n') == std::string::npos);
    const bool oneWord = line.find(' ') == std::string::npos;
    check(oneWord || static_cast<long>(base::RuneCount(line)) <= width);
    if (!oneWord) check(!line.starts_with(' ') && !line.ends_with(' '));
    for (char c : line) joined += c == ' ' ? '\n' : c;
    joined += '\n';
  }
  for (char c : text) want += c == ' ' ? '\n' : c;
  want += '\n';
  // Same words in the same order, whatever the runs of blanks.
  auto squeeze = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n' && (out.empty() || out.back() == '\n')) continue;
      out += c;
    }
    return out;
  };
  check(squeeze(joined) == squeeze(want));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int width = static_cast<std::int8_t>(data[0]);
  if (width == 127) width = INT_MAX;
  if (width == -128) width = INT_MIN;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const std::size_t nul = rest.find('\0', start);
    args.emplace_back(rest.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  if (args.size() >= 2) {
    writeFile(argsFile(), args.back());
    args.pop_back();
  } else {
    writeFile(argsFile(), "");
  }
  for (std::string& a : args) {
    if (a.size() > 1 && a[0] == '@') a = "@" + argsFile();
  }

  Targets first, second;
  const flags::Outcome o = parse(args, width, first);
  const flags::Outcome again = parse(args, width, second);
  check(o == again);
  check(first.words == second.words && first.s == second.s && first.c == second.c);

  if (!o.exit) {
    check(o.out.empty() && o.err.empty() && o.status == 0);
  } else if (o.status == 1) {
    check(o.out.empty() && o.err.starts_with("vesk: error: ") && o.err.ends_with(", try --help\n"));
  } else {
    check(o.status == 0);
  }

  bool completing = false;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--completion-bash") completing = true;
  }
  if (completing) {
    std::string cur;
    bool skipped = false;
    std::vector<std::string> words;
    for (const std::string& a : args) {
      if (!skipped && a == "--completion-bash") {
        skipped = true;
        continue;
      }
      words.push_back(a);
    }
    if (!words.empty()) cur = words.back();
    // Each candidate ends a name or flag that starts with the typed word.
    std::size_t pos = 0;
    while (pos < o.out.size()) {
      const std::size_t nl = o.out.find('\n', pos);
      check(nl != std::string::npos);
      check(std::string_view(o.out).substr(pos, nl - pos).starts_with(cur));
      pos = nl + 1;
    }
  }

  for (const std::string& a : args) checkWrap(a, width);
  return 0;
}
