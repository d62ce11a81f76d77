#include "cli/suggest.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/utf8.h"
#include "color/color.h"
#include "lineedit/filepath.h"
#include "lineedit/readline.h"

namespace cli {

namespace {

std::string& extension() {
  static std::string ext;
  return ext;
}

// A run of the command text: plain text, or the place of argument `slot`
// (holding the argument's name, as the highlighting shows it).
struct Segment {
  std::string text;
  int slot = -1;
};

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
  std::vector<Segment> segs{{cmd.Command, -1}};
  for (std::size_t k = 0; k < cmd.Args.size(); ++k) {
    const std::string& arg = cmd.Args[k];
    const std::string braced = "{{" + arg + "}}";
    std::string shown;
    for (const Segment& s : segs) shown += s.text;
    const std::size_t at = shown.find(braced);
    if (at == std::string::npos) continue;
    const std::size_t end = at + braced.size();
    // The segments before the match, the new slot, the segments after;
    // parts of segments the match covers are gone.
    std::vector<Segment> next;
    std::size_t pos = 0;
    bool placed = false;
    auto place = [&] {
      if (!placed) next.push_back({arg, static_cast<int>(k)});
      placed = true;
    };
    for (Segment& s : segs) {
      const std::size_t b = pos, e = pos + s.text.size();
      pos = e;
      if (s.text.empty()) {  // an empty name's place is never covered
        if (b > at) place();
        next.push_back(std::move(s));
        continue;
      }
      if (b < at) next.push_back({s.text.substr(0, std::min(e, at) - b), s.slot});
      if (e > at) place();
      if (e > end) next.push_back({s.text.substr(std::max(b, end) - b), s.slot});
    }
    place();
    segs = std::move(next);
  }
  std::string out;
  std::vector<bool> done(cmd.Args.size(), false);
  for (const Segment& s : segs) {
    if (s.slot < 0) {
      out += s.text;
      continue;
    }
    const auto k = static_cast<std::size_t>(s.slot);
    if (done[k]) continue;
    done[k] = true;
    if (k < values.size()) out += values[k];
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
  values.reserve(cmd.Args.size());
  for (const std::string& arg : cmd.Args) {
    setCurrentExtension(getFileExtension(arg));
    auto value = read(argumentSettings(arg));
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
