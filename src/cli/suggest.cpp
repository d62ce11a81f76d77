#include "cli/suggest.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "base/safetext.h"
#include "base/utf8.h"
#include "cli/print.h"
#include "color/color.h"
#include "lineedit/filepath.h"
#include "lineedit/readline.h"
#include "pages/segment.h"
#include "words/words.h"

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

namespace {

// The entries that `complete` gives with a filter: with a current
// extension those ending in it first, then every one; repeats removed.
template <class Complete>
std::vector<lineedit::Suggestion> extensionFirst(Complete&& complete) {
  std::vector<lineedit::Suggestion> all;
  const std::string& ext = currentExtension();
  if (!ext.empty()) {
    all = complete([&ext](std::string_view name) { return name.ends_with(ext); });
  }
  std::vector<lineedit::Suggestion> rest = complete(lineedit::EntryFilter{});
  all.insert(all.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return removeDuplicates(std::move(all));
}

// Where the path element before the cursor begins: after the last "/" of
// the word, or at the word's start.
std::size_t elementStart(std::string_view before, words::Quoting where) {
  const std::size_t start = words::LastWordStart(before, where);
  const std::size_t slash = before.rfind('/');
  return slash != std::string_view::npos && slash >= start ? slash + 1 : start;
}

}  // namespace

std::vector<lineedit::Suggestion> fileExtCompleterFunc(std::string_view text, std::size_t cursor) {
  return extensionFirst([&](const lineedit::EntryFilter& filter) {
    return lineedit::CompletePath(text, cursor, true, filter);
  });
}

namespace {

// A name that would start the word as "./name" when it starts with "-".
std::string notAnOption(std::string text, bool wordStart) {
  if (wordStart && text.starts_with('-')) text.insert(0, "./");
  return text;
}

}  // namespace

std::vector<lineedit::Suggestion> quotedCompleterFunc(std::string_view text, std::size_t cursor,
                                                      words::Quoting where) {
  const std::string_view before = text.substr(0, std::min(cursor, text.size()));
  const std::size_t start = words::LastWordStart(before, where);
  const std::string word =
      words::Unquote(before.substr(start), start == 0 ? where : words::Quoting::None);
  std::vector<lineedit::Suggestion> list = extensionFirst([&](const lineedit::EntryFilter& filter) {
    return lineedit::CompleteWord(word, true, filter);
  });
  const std::size_t element = elementStart(before, where);
  const words::Quoting at = words::QuotingAt(before, element, where);
  for (lineedit::Suggestion& s : list) {
    std::string quoted = notAnOption(words::Quote(s.Text, at), element == start);
    if (quoted != s.Text) s.Shown = std::exchange(s.Text, std::move(quoted));
  }
  return list;
}

std::vector<lineedit::Suggestion> valueCompleterFunc(std::string_view text, std::size_t cursor) {
  const std::string_view before = text.substr(0, std::min(cursor, text.size()));
  std::vector<lineedit::Suggestion> list = extensionFirst([&](const lineedit::EntryFilter& filter) {
    return lineedit::CompleteWord(before, true, filter);
  });
  const bool wordStart = before.find('/') == std::string_view::npos;
  for (lineedit::Suggestion& s : list) {
    std::string shown = notAnOption(s.Text, wordStart);
    if (shown != s.Text) s.Shown = std::exchange(s.Text, std::move(shown));
  }
  return list;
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

lineedit::Settings argumentSettings(std::string_view name, words::Quoting where, bool valueLine) {
  lineedit::Settings s;
  s.prompt = "$ " + std::string(name) + " -> ";
  if (valueLine) {
    s.completer = valueCompleterFunc;
    s.wordStart = [](std::string_view text, std::size_t cursor) {
      const std::size_t slash = text.substr(0, std::min(cursor, text.size())).rfind('/');
      return slash == std::string_view::npos ? 0 : slash + 1;
    };
  } else {
    s.completer = [where](std::string_view text, std::size_t cursor) {
      return quotedCompleterFunc(text, cursor, where);
    };
    s.wordStart = [where](std::string_view text, std::size_t cursor) {
      return elementStart(text.substr(0, std::min(cursor, text.size())), where);
    };
  }
  s.colors.prompt = {color::kDefaultColor};
  s.colors.input = {color::kCyan};
  s.colors.preview = {color::kCyan};
  s.separators = " /";
  s.color = color::Enabled();
  return s;
}

namespace {

// What an argument's line gave, for a later placeholder of the same name.
struct Answer {
  std::string text;        // as it went into the command
  words::Quoting where{};  // the quoting in force where it went
  // The one word it makes, unquoted; none for several words or for shell
  // syntax the user typed for the shell to act on ($HOME, *, ;).
  std::optional<std::string> value;
};

// The value the text of a line makes where `where` is in force.
std::optional<std::string> valueOf(std::string_view text, words::Quoting where) {
  // Syntax is looked for as the text reads in its place: inside the
  // page's quotes, behind the quote that opened them.
  const std::string_view open = where == words::Quoting::Single   ? "'"
                                : where == words::Quoting::Double ? "\""
                                                                  : "";
  if (!words::ShellSyntax(std::string(open) + std::string(text)).empty()) return std::nullopt;
  return words::OneWord(text, where);
}

// The refusal of a value that a shell's line cannot take.
base::Error refusedValue(std::string_view name, std::string_view value, bool uncertain) {
  if (uncertain) {
    return base::Error("bash, zsh and fish read the quoting before {{" + base::SafeText(name) +
                       "}} in different ways, so only a plain word (letters, digits and "
                       "-_./:@+,) can go there: " + base::SafeText(value) +
                       " is not put on the shell's line");
  }
  return base::Error("the file name " + base::SafeText(value) +
                     " holds a control character: it is not put on the shell's line");
}

}  // namespace

base::Result<std::string> suggestCommandWith(const pages::TipRef& item, const LineReader& read,
                                             Reader reader) {
  if (!item) return std::string();
  std::vector<std::string> values;
  // The command so far, values in place: the quoting in force at its end
  // is that of the next placeholder.
  std::string filled;
  std::unordered_map<std::string, Answer> answered;
  for (const pages::Piece& p : pages::Segment(item->Cmd.Command)) {
    if (!p.placeholder) {
      filled += p.text;
      continue;
    }
    // A shell's line is read by a shell: where the shells could take the
    // quoting here in different ways, only a plain word is safe.
    std::optional<words::Quoting> certain = words::QuotingAt(filled, filled.size());
    if (reader == Reader::ShellLine) certain = words::ShellQuotingAt(filled);
    const words::Quoting where = certain.value_or(words::QuotingAt(filled, filled.size()));

    const auto earlier = answered.find(p.text);
    const bool valueLine = earlier != answered.end() && earlier->second.value &&
                           !earlier->second.value->empty();
    lineedit::Settings settings = argumentSettings(p.text, where, valueLine);
    settings.choices = p.alternatives;
    if (valueLine) {
      settings.initial = *earlier->second.value;
    } else if (earlier != answered.end() && earlier->second.where == where) {
      settings.initial = earlier->second.text;
    }
    setCurrentExtension(p.alternatives.empty() ? getFileExtension(p.text) : "");
    auto line = read(settings);
    if (!line) return base::Fail(line.error());

    Answer answer;
    answer.where = where;
    const bool choice = std::find(p.alternatives.begin(), p.alternatives.end(), *line) !=
                        p.alternatives.end();
    if (valueLine && !choice) {
      // A value: quoted for this place, as a name from the menu would be.
      answer.value = *line;
      answer.text = line->empty() ? "" : words::Quote(*line, where);
    } else {
      answer.text = *line;
      answer.value = valueOf(*line, where);
    }
    if (reader == Reader::ShellLine) {
      const std::string& shown = answer.value.value_or(answer.text);
      if (!FitsShellLine(answer.text)) return base::Fail(refusedValue(p.text, shown, false));
      if (!certain && !answer.text.empty() && !words::IsPlainWord(answer.text)) {
        return base::Fail(refusedValue(p.text, answer.text, true));
      }
    }
    filled += answer.text;
    values.push_back(answer.text);
    answered.insert_or_assign(p.text, std::move(answer));
  }
  return fillCommand(item->Cmd, values);
}

base::Result<std::string> SuggestCommand(term::Console& console, const pages::TipRef& item,
                                         int* rowsLeft, Reader reader) {
  if (!item) return std::string();
  std::fflush(stdout);
  (void)term::WriteAll(console.Out(), "\n");
  if (rowsLeft) ++*rowsLeft;
  return suggestCommandWith(item, [&console, rowsLeft](const lineedit::Settings& s) {
    lineedit::Settings drawn = s;
    drawn.color = console.Colour();
    if (rowsLeft) drawn.onEnd = [rowsLeft](int rows) { *rowsLeft += rows; };
    return lineedit::ReadLine(drawn, console);
  }, reader);
}

}  // namespace cli
