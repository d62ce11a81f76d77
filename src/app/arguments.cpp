#include "app/arguments.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "app/print.h"
#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"
#include "lineedit/filepath.h"
#include "lineedit/readline.h"
#include "pages/segment.h"
#include "words/words.h"

namespace app {

namespace {

std::string& extension() {
  static std::string ext;
  return ext;
}

}  // namespace

const std::string& CurrentExtension() { return extension(); }
void SetCurrentExtension(std::string ext) { extension() = std::move(ext); }

std::string GetFileExtension(std::string_view name) {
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

std::vector<lineedit::Suggestion> RemoveDuplicates(std::vector<lineedit::Suggestion> list) {
  struct Hash {
    std::size_t operator()(const lineedit::Suggestion* s) const {
      const std::size_t h = std::hash<std::string>()(s->text);
      return h ^ (std::hash<std::string>()(s->description) * 31 + 0x9e3779b9 + (h << 6));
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
  const std::string& ext = CurrentExtension();
  if (!ext.empty()) {
    all = complete([&ext](std::string_view name) { return name.ends_with(ext); });
  }
  std::vector<lineedit::Suggestion> rest = complete(lineedit::EntryFilter{});
  all.insert(all.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return RemoveDuplicates(std::move(all));
}

// Where the path element before the cursor begins: after the last "/" of
// the word, or at the word's start.
std::size_t elementStart(std::string_view before, words::Quoting where) {
  const std::size_t start = words::LastWordStart(before, where);
  const std::size_t slash = before.rfind('/');
  return slash != std::string_view::npos && slash >= start ? slash + 1 : start;
}

}  // namespace

std::vector<lineedit::Suggestion> FileExtCompleterFunc(std::string_view text, std::size_t cursor) {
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

// The name of an entry without the extension glued after the placeholder.
std::string_view withoutExtension(std::string_view name, const Glue& glue) {
  const std::string& ext = glue.extension;
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return name;
}

}  // namespace

std::vector<lineedit::Suggestion> QuotedCompleterFunc(std::string_view text, std::size_t cursor,
                                                      words::Quoting where, const Glue& glue) {
  const std::string_view before = text.substr(0, std::min(cursor, text.size()));
  const std::size_t start = words::LastWordStart(before, where);
  std::string word =
      words::Unquote(before.substr(start), start == 0 ? where : words::Quoting::None);
  if (glue.fromRoot && start == 0 && !word.starts_with('/')) word.insert(0, 1, '/');
  std::vector<lineedit::Suggestion> list = extensionFirst([&](const lineedit::EntryFilter& filter) {
    return lineedit::CompleteWord(word, true, filter);
  });
  const std::size_t element = elementStart(before, where);
  const words::Quoting at = words::QuotingAt(before, element, where);
  // Glued text before the value makes it no word of its own.
  const bool wordStart = element == start && (start > 0 || glue.before.empty());
  for (lineedit::Suggestion& s : list) {
    std::string quoted = notAnOption(words::Quote(withoutExtension(s.text, glue), at), wordStart);
    if (quoted != s.text) s.shown = std::exchange(s.text, std::move(quoted));
  }
  return list;
}

std::vector<lineedit::Suggestion> ValueCompleterFunc(std::string_view text, std::size_t cursor,
                                                     const Glue& glue) {
  const std::string_view before = text.substr(0, std::min(cursor, text.size()));
  std::string word(before);
  if (glue.fromRoot && !word.starts_with('/')) word.insert(0, 1, '/');
  std::vector<lineedit::Suggestion> list = extensionFirst([&](const lineedit::EntryFilter& filter) {
    return lineedit::CompleteWord(word, true, filter);
  });
  const bool wordStart = before.find('/') == std::string_view::npos && glue.before.empty();
  for (lineedit::Suggestion& s : list) {
    std::string shown = notAnOption(std::string(withoutExtension(s.text, glue)), wordStart);
    if (shown != s.text) s.shown = std::exchange(s.text, std::move(shown));
  }
  return list;
}

namespace {

bool isExtensionChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '+';
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

Glue GlueOf(const std::vector<pages::Piece>& pieces, std::size_t k) {
  Glue g;
  g.before = pages::GluedBefore(pieces, k);
  g.after = pages::GluedAfter(pieces, k);
  // The "/" stands alone: a blank before it in its text, or nothing.
  g.fromRoot = g.before == "/" && (k == 1 || pieces[k - 1].text.size() > 1);
  if (g.after.starts_with('.')) {
    std::size_t end = 1;
    bool named = false;
    while (end < g.after.size() && isExtensionChar(g.after[end])) named |= isAlnum(g.after[end++]);
    while (end > 1 && g.after[end - 1] == '.') --end;
    if (named) g.extension = g.after.substr(0, end);
  }
  return g;
}

std::string WithoutGlue(std::string value, const Glue& glue) {
  if (glue.before.ends_with('/') && value.starts_with('/')) value.erase(0, 1);
  const std::string& ext = glue.extension;
  if (!ext.empty() && value.size() > ext.size() && value.ends_with(ext)) {
    value.resize(value.size() - ext.size());
  }
  return value;
}

std::string QuoteGlobs(std::string_view form, words::Quoting where) {
  std::string out;
  std::size_t at = 0;
  while (at < form.size()) {
    const std::size_t blank = std::min(form.find(' ', at), form.size());
    const std::string_view word = form.substr(at, blank - at);
    if (word.find_first_of("?*[") != std::string_view::npos) {
      out += words::Quote(word, where);
    } else {
      out += word;
    }
    if (blank < form.size()) out += ' ';
    at = blank + 1;
  }
  return out;
}

lineedit::Settings ArgumentSettings(std::string_view name, words::Quoting where,
                                    const Glue& glue, bool valueLine) {
  lineedit::Settings s;
  s.prompt = "$ " + std::string(name) + " -> ";
  s.gluedBefore = glue.before;
  s.gluedAfter = glue.after;
  // What WithoutGlue takes off a value.
  if (glue.before.ends_with('/')) s.gluedBeforeOnce = "/";
  s.gluedAfterOnce = glue.extension;
  if (valueLine) {
    s.completer = [glue](std::string_view text, std::size_t cursor) {
      return ValueCompleterFunc(text, cursor, glue);
    };
    s.wordStart = [](std::string_view text, std::size_t cursor) {
      const std::size_t slash = text.substr(0, std::min(cursor, text.size())).rfind('/');
      return slash == std::string_view::npos ? 0 : slash + 1;
    };
  } else {
    s.completer = [where, glue](std::string_view text, std::size_t cursor) {
      return QuotedCompleterFunc(text, cursor, where, glue);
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

// Values given before as a line takes them back: a value written as it
// would be typed where the line's text goes, so that the command gets it
// quoted once (a menu's own form as it is); a text as typed as it was. A
// line whose text is a value itself (valueLine) takes values only.
std::vector<std::string> recalledFor(const std::vector<history::Value>& given, words::Quoting where,
                                     const std::vector<std::string>& alternatives, bool valueLine) {
  std::vector<std::string> out;
  for (const history::Value& v : given) {
    std::optional<std::string> text;
    if (valueLine) {
      text = v.typed ? valueOf(v.value, where) : v.value;
    } else if (v.typed || std::ranges::find(alternatives, v.value) != alternatives.end()) {
      text = v.value;
    } else {
      text = words::Quote(v.value, where);
    }
    if (text && !text->empty() && std::ranges::find(out, *text) == out.end()) {
      out.push_back(std::move(*text));
    }
  }
  return out;
}

// What the history keeps of a line: the one value it gave, unquoted, or the
// text as typed when it gave no one value. The text of a line whose text is
// a value (a value line's, a menu's form) is that value.
history::Value givenOf(std::string_view name, const std::string& line, words::Quoting where,
                       bool isValue) {
  if (isValue) return {std::string(name), line, false};
  if (std::optional<std::string> value = valueOf(line, where)) {
    return {std::string(name), std::move(*value), false};
  }
  return {std::string(name), line, true};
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

base::Result<std::string> SuggestCommandWith(const pages::TipRef& item, const LineReader& read,
                                             Reader reader, ArgumentMemory* memory) {
  if (!item) return std::string();
  // The command so far, values in place: the quoting in force at its end
  // is that of the next placeholder.
  std::string filled;
  std::unordered_map<std::string, Answer> answered;
  const std::vector<pages::Piece> pieces = pages::Segment(item->cmd.command);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const pages::Piece& p = pieces[k];
    if (!p.placeholder) {
      filled += p.text;
      continue;
    }
    const bool menu = !p.alternatives.empty();
    Glue glue = GlueOf(pieces, k);
    if (menu) glue = Glue{glue.before, glue.after, false, ""};
    // A shell's line is read by a shell: where the shells could take the
    // quoting here in different ways, only a plain word is safe.
    const words::Quoting atEnd = words::QuotingAt(filled, filled.size());
    std::optional<words::Quoting> certain = atEnd;
    if (reader == Reader::ShellLine) certain = words::ShellQuotingAt(filled);
    const words::Quoting where = certain.value_or(atEnd);

    const auto earlier = answered.find(p.text);
    const bool valueLine = earlier != answered.end() && earlier->second.value &&
                           !earlier->second.value->empty();
    lineedit::Settings settings = ArgumentSettings(p.text, where, glue, valueLine);
    settings.choices = p.alternatives;
    // The name is often the very example a value needs ("20", a URL).
    if (!menu) settings.hint = p.text;
    if (valueLine) {
      settings.initial = *earlier->second.value;
    } else if (earlier != answered.end() && earlier->second.where == where) {
      settings.initial = earlier->second.text;
    }
    if (memory && memory->past) {
      settings.recalled =
          recalledFor(memory->past->Values(memory->page, p.text), where, p.alternatives, valueLine);
      // The value given last is the likeliest example.
      if (!menu && !settings.recalled.empty()) settings.hint = settings.recalled.front();
    }
    SetCurrentExtension(menu ? "" : !glue.extension.empty() ? glue.extension : GetFileExtension(p.text));
    auto line = read(settings);
    if (!line) return base::Fail(line.error());
    // One of the menu's forms, picked or typed.
    const bool form = menu && std::ranges::find(p.alternatives, *line) != p.alternatives.end();
    if (memory) memory->given.push_back(givenOf(p.text, *line, where, valueLine || form));

    Answer answer;
    answer.where = where;
    if (form) {
      // A form as the page writes it.
      answer.text = QuoteGlobs(*line, where);
      answer.value = valueOf(answer.text, where);
    } else if (valueLine) {
      // A value: quoted for this place, as a name from the menu would be.
      answer.value = menu ? *line : WithoutGlue(std::move(*line), glue);
      answer.text = answer.value->empty() ? "" : words::Quote(*answer.value, where);
    } else {
      answer.text = menu ? *line : WithoutGlue(std::move(*line), glue);
      answer.value = valueOf(answer.text, where);
    }
    if (reader == Reader::ShellLine) {
      if (!FitsShellLine(answer.text)) {
        return base::Fail(refusedValue(p.text, answer.value.value_or(answer.text), false));
      }
      if (!certain && !answer.text.empty() && !words::IsPlainWord(answer.text)) {
        return base::Fail(refusedValue(p.text, answer.text, true));
      }
    }
    filled += answer.text;
    answered.insert_or_assign(p.text, std::move(answer));
  }
  return filled;
}

base::Result<std::string> SuggestCommand(term::Console& console, const pages::TipRef& item,
                                         const std::function<void(int rows)>& drew,
                                         Reader reader, ArgumentMemory* memory) {
  if (!item) return std::string();
  std::fflush(stdout);
  (void)term::WriteAll(console.Out(), "\n");
  if (drew) drew(1);
  return SuggestCommandWith(
      item,
      [&console, &drew](const lineedit::Settings& s) {
        lineedit::Settings drawn = s;
        drawn.color = console.Colour();
        if (drew) drawn.onEnd = drew;
        return lineedit::ReadLine(drawn, console);
      },
      reader, memory);
}

}  // namespace app
