// Helper for fill_sample.py: reads one example command per line on
// standard input and writes, per line, the command as the argument lines
// fill it with a person's natural answers, or "KEYS" for a tip of keys to
// press; "UNSPLIT " before a command the splitter refuses. Tabs stand for
// line ends nowhere: a command is one line.
//
// The natural answers: an option or choice line's first form (Enter); a
// line whose hint names a path ("path/to/notebook") the last element typed
// as a name, with the glued "/" before it typed too and the glued
// extension after it ("/object", "notebook.ipynb"), as people type them; a
// list ("path/to/file1 path/to/file2 ...") its named items so typed; any
// other line's hint taken (Right), the example value the page shows.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>

#include "app/arguments.h"
#include "pages/keypress.h"
#include "pages/page.h"
#include "words/words.h"

namespace {

// One word of a hint as typed: a path's last element ("path/to/file1"
// gives "file1", "path/to" a directory), else the word.
std::string typedWord(std::string_view word) {
  if (word == "path/to") return "dir";
  if (!word.starts_with("path/to/")) return std::string(word);
  return std::string(word.substr(word.rfind('/') + 1));
}

std::string natural(const lineedit::Settings& s) {
  if (!s.choices.empty()) return s.choices.front();
  std::string_view hint = s.hint;
  // "a b ...|c d ...": the first alternative; "x,y,...": the named ones.
  if (const std::size_t bar = hint.find('|'); bar != std::string_view::npos) {
    hint = hint.substr(0, bar);
  }
  if (hint.ends_with(",...")) hint.remove_suffix(4);
  if (hint.find(' ') != std::string_view::npos) {
    // A list: its words as typed, "..." left out.
    std::string out;
    for (std::size_t at = 0; at <= hint.size();) {
      const std::size_t blank = std::min(hint.find(' ', at), hint.size());
      const std::string_view word = hint.substr(at, blank - at);
      if (!word.empty() && word != "...") out += (out.empty() ? "" : " ") + typedWord(word);
      at = blank + 1;
    }
    return out;
  }
  if (!hint.starts_with("path/to")) return std::string(hint);
  std::string name = typedWord(hint);
  if (s.gluedBefore.ends_with('/')) name.insert(0, 1, '/');
  const std::string& after = s.gluedAfter;
  if (after.starts_with('.')) {
    std::size_t end = 1;
    while (end < after.size() && (std::isalnum(static_cast<unsigned char>(after[end])) != 0)) ++end;
    name += after.substr(0, end);
  }
  return name;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (pages::IsKeyPress(line)) {
      std::cout << "KEYS\n";
      continue;
    }
    auto tip = std::make_shared<pages::Tip>(
        pages::Tip{"", pages::Command{line}});
    auto filled = app::SuggestCommandWith(
        tip, [](const lineedit::Settings& s) -> base::Result<std::string> { return natural(s); });
    if (!filled) {
      std::cout << "ERROR\n";
      continue;
    }
    if (!words::Split(*filled)) std::cout << "UNSPLIT ";
    std::cout << *filled << "\n";
  }
  return 0;
}
