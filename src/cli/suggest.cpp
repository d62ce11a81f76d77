#include "cli/suggest.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/utf8.h"
#include "color/color.h"
#include "lineedit/filepath.h"
#include "lineedit/readline.h"
#include "pages/segment.h"

namespace cli {

namespace {

std::string& extension() {
  static std::string ext;
  return ext;
}

}  // namespace

const std::string& currentExtension() { return extension(); }
void setCurrentExtension(std::string ext) { extension() = std::move(ext); }

std::string getFileExtension(std::string_view name) {
  if (name.size() < 2 || name.find("..") != std::string_view::npos) return "";
  // Code point starts, walked from the front (a bad byte is one).
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < name.size(); pos += base::DecodeRune(name, pos).len) {
    starts.push_back(pos);
  }
  std::size_t from = name.size();
  for (std::size_t taken = 0; taken < 4 && !starts.empty(); ++taken) {
    from = starts.back();
    starts.pop_back();
    if (name[from] == '.') return std::string(name.substr(from));
  }
  return "";
}

std::vector<lineedit::Suggestion> removeDuplicates(std::vector<lineedit::Suggestion> list) {
  struct Hash {
    std::size_t operator()(const lineedit::Suggestion* s) const {
      const std::size_t h = std::hash<std::string>()(s->Text);
      return h ^ (std::hash<std::string>()(s->Description) * 31 + 0x9e3779b9 + (h << 6));
    }
  };
  struct Eq {
    bool operator()(const lineedit::Suggestion* a, const lineedit::Suggestion* b) const {
      return *a == *b;
    }
  };
  std::vector<lineedit::Suggestion> out;
  out.reserve(list.size());
  // Points into `list`, which is not touched while the set lives.
  std::unordered_set<const lineedit::Suggestion*, Hash, Eq> seen;
  seen.reserve(list.size());
  for (const lineedit::Suggestion& s : list) {
    if (seen.insert(&s).second) out.push_back(s);
  }
  return out;
}

std::vector<lineedit::Suggestion> fileExtCompleterFunc(std::string_view text, std::size_t cursor) {
  std::vector<lineedit::Suggestion> all;
  const std::string& ext = currentExtension();
  if (!ext.empty()) {
    all = lineedit::CompletePath(text, cursor, true,
                                 [&ext](std::string_view name) { return name.ends_with(ext); });
  }
  std::vector<lineedit::Suggestion> rest = lineedit::CompletePath(text, cursor, true);
  all.insert(all.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return removeDuplicates(std::move(all));
}

std::string fillCommand(const pages::Command& cmd, const std::vector<std::string>& values) {
  std::string out;
  std::size_t k = 0;
  for (const pages::Piece& p : pages::Segment(cmd.Command)) {
    if (!p.placeholder) {
      out += p.text;
    } else if (k < values.size()) {
      out += values[k++];
    } else {
      ++k;
    }
  }
  return out;
}

lineedit::Settings argumentSettings(std::string_view name) {
  lineedit::Settings s;
  s.prompt = "$ " + std::string(name) + " -> ";
  s.completer = fileExtCompleterFunc;
  s.colors.prompt = {39};
  s.colors.input = {36};
  s.colors.preview = {36};
  s.separators = " /";
  s.color = color::Enabled();
  return s;
}

base::Result<std::string> suggestCommandWith(const pages::TipRef& item, const LineReader& read) {
  if (!item) return std::string();
  const pages::Command& cmd = item->Cmd;
  std::vector<std::string> values;
  for (const pages::Piece& p : pages::Segment(cmd.Command)) {
    if (!p.placeholder) continue;
    setCurrentExtension(getFileExtension(p.text));
    auto value = read(argumentSettings(p.text));
    if (!value) return base::Fail(value.error());
    values.push_back(std::move(*value));
  }
  return fillCommand(cmd, values);
}

base::Result<std::string> SuggestCommand(term::Console& console, const pages::TipRef& item) {
  if (!item) return std::string();
  std::fflush(stdout);
  (void)term::WriteAll(console.Out(), "\n");
  return suggestCommandWith(item, [&console](const lineedit::Settings& s) {
    lineedit::Settings drawn = s;
    drawn.color = console.Colour();
    return lineedit::ReadLine(drawn, console);
  });
}

}  // namespace cli
