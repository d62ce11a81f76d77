#include "words/words.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/safetext.h"
#include "base/utf8.h"

namespace words {

namespace {

// Characters a shell acts on outside quotes, and the splitter's own; they
// get a backslash there. Every one of them stands for itself after a
// backslash in bash, zsh and fish alike (a letter would not: \e is an
// escape character to fish).
constexpr std::string_view kSpecial = " \t\n\v\f\r'\"\\|$`;&<>(){}[]*?!#~=%^";

// The state of a scan, shared by Split and QuotingAt.
struct Scanner {
  std::string_view text;
  std::size_t pos = 0;
  Quoting quoting = Quoting::None;

  // Handles the character at pos and moves past it. The callbacks see a
  // character kept in a word, a separator (white space outside quotes), a
  // bar outside quotes, and the mere use of a quote (which makes a word).
  template <class Keep, class Separate, class Bar, class Quoted>
  void step(Keep&& keep, Separate&& separate, Bar&& bar, Quoted&& quoted) {
    const base::Rune r = base::DecodeRune(text, pos);
    const std::string_view ch = text.substr(pos, r.len);
    pos += r.len;
    switch (quoting) {
      case Quoting::Single:
        if (ch == "'") {
          quoting = Quoting::None;
        } else {
          keep(ch);
        }
        return;
      case Quoting::Double:
        if (ch == "\"") {
          quoting = Quoting::None;
        } else if (ch == "\\" && pos < text.size() && std::string_view("\"\\`$").find(text[pos]) != std::string_view::npos) {
          keep(text.substr(pos, 1));
          ++pos;
        } else {
          keep(ch);
        }
        return;
      case Quoting::None:
        break;
    }
    if (ch == "'") {
      quoting = Quoting::Single;
      quoted();
    } else if (ch == "\"") {
      quoting = Quoting::Double;
      quoted();
    } else if (ch == "\\") {
      if (pos == text.size()) {
        keep(ch);
        return;
      }
      const base::Rune next = base::DecodeRune(text, pos);
      keep(text.substr(pos, next.len));
      pos += next.len;
    } else if (ch == "|") {
      bar();
    } else if (r.valid && IsSpace(r.cp)) {
      separate();
    } else {
      keep(ch);
    }
  }
};

}  // namespace

bool IsSpace(char32_t cp) {
  switch (cp) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
      return true;
    default:
      break;
  }
  if (cp < 0xA0) return false;
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const base::Rune r = base::DecodeRune(text, start);
    if (!r.valid || !IsSpace(r.cp)) break;
    start += r.len;
  }
  std::size_t end = start;  // just past the last byte that is no white space
  for (std::size_t pos = start; pos < text.size();) {
    const base::Rune r = base::DecodeRune(text, pos);
    pos += r.len;
    if (!r.valid || !IsSpace(r.cp)) end = pos;
  }
  return text.substr(start, end - start);
}

base::Result<std::vector<Stage>> Split(std::string_view command) {
  std::vector<Stage> stages(1);
  std::string word;
  bool inWord = false;
  auto endWord = [&] {
    if (inWord) stages.back().push_back(std::move(word));
    word.clear();
    inWord = false;
  };
  Scanner s{command};
  while (s.pos < command.size()) {
    s.step(
        [&](std::string_view ch) {
          word.append(ch);
          inWord = true;
        },
        endWord,
        [&] {
          endWord();
          stages.emplace_back();
        },
        [&] { inWord = true; });
  }
  if (s.quoting != Quoting::None) {
    const char* quote = s.quoting == Quoting::Single ? "'" : "\"";
    return base::Fail(std::string("unterminated ") + quote + " quote in the command: " +
                      base::SafeText(command));
  }
  endWord();
  return stages;
}

std::vector<LineWord> LineWords(std::string_view line, std::size_t max) {
  std::vector<LineWord> out;
  LineWord word;
  bool inWord = false;
  bool done = false;
  Scanner s{line};
  auto endWord = [&] {
    if (inWord && out.size() < max) out.push_back(std::move(word));
    word = LineWord{};
    inWord = false;
  };
  while (s.pos < line.size() && !done && out.size() < max) {
    const std::size_t at = s.pos;
    auto begin = [&] {
      if (!inWord) word.start = at;
      inWord = true;
    };
    s.step(
        [&](std::string_view ch) {
          begin();
          word.word.append(ch);
        },
        endWord,
        [&] {
          endWord();
          done = true;
        },
        begin);
    if (inWord) word.end = s.pos;
  }
  endWord();
  return out;
}

Quoting QuotingAt(std::string_view command, std::size_t at, Quoting from) {
  Scanner s{command.substr(0, at), 0, from};
  auto none = [](auto&&...) {};
  while (s.pos < s.text.size()) s.step(none, none, none, none);
  return s.quoting;
}

std::size_t LastWordStart(std::string_view text, Quoting from) {
  Scanner s{text, 0, from};
  std::size_t start = 0;
  auto none = [](auto&&...) {};
  auto boundary = [&] { start = s.pos; };
  while (s.pos < text.size()) s.step(none, boundary, boundary, none);
  return start;
}

std::optional<std::string> OneWord(std::string_view text, Quoting from) {
  Scanner s{text, 0, from};
  std::string word;
  bool single = true;
  auto keep = [&](std::string_view ch) { word.append(ch); };
  auto boundary = [&] { single = false; };
  auto none = [] {};
  while (s.pos < text.size() && single) s.step(keep, boundary, boundary, none);
  if (!single) return std::nullopt;
  return word;
}

std::string Unquote(std::string_view text, Quoting from) {
  return OneWord(text, from).value_or(std::string(text));
}

namespace {

// The quoting a shell's line is in while it is read, in the rules of one
// family of shells: bash and zsh (which share them for quotes), or fish.
// AnsiC is bash's and zsh's $'...'.
enum class LineQuoting { None, Single, Double, AnsiC };

// Follows text in bash's and zsh's rules (fish == false) or fish's; none
// once text holds something whose quoting these rules do not follow.
std::optional<LineQuoting> lineQuotingAt(std::string_view text, bool fish) {
  LineQuoting q = LineQuoting::None;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    switch (q) {
      case LineQuoting::Single:
        if (c == '\'' ) {
          q = LineQuoting::None;
        } else if (fish && c == '\\' && (next == '\'' || next == '\\')) {
          ++pos;
        }
        break;
      case LineQuoting::AnsiC:
        if (c == '\'') {
          q = LineQuoting::None;
        } else if (c == '\\') {
          ++pos;
        }
        break;
      case LineQuoting::Double:
        if (c == '"') {
          q = LineQuoting::None;
        } else if (c == '\\') {
          if (std::string_view(fish ? "\"\\$" : "\"\\$`").find(next) != std::string_view::npos) ++pos;
        } else if ((c == '$' && (next == '(' || next == '{')) || (!fish && c == '`')) {
          return std::nullopt;
        }
        break;
      case LineQuoting::None:
        if (c == '\'') {
          q = LineQuoting::Single;
        } else if (c == '"') {
          q = LineQuoting::Double;
        } else if (c == '\\') {
          ++pos;
        } else if (!fish && c == '$' && next == '\'') {
          q = LineQuoting::AnsiC;
          ++pos;
        } else if (!fish && c == '`') {
          return std::nullopt;
        }
        break;
    }
  }
  return q;
}

}  // namespace

std::optional<Quoting> ShellQuotingAt(std::string_view text) {
  const std::optional<LineQuoting> posix = lineQuotingAt(text, false);
  const std::optional<LineQuoting> fish = lineQuotingAt(text, true);
  if (!posix || !fish || *posix != *fish) return std::nullopt;
  switch (*posix) {
    case LineQuoting::None: return Quoting::None;
    case LineQuoting::Single: return Quoting::Single;
    case LineQuoting::Double: return Quoting::Double;
    case LineQuoting::AnsiC: break;
  }
  return std::nullopt;
}

bool IsPlainWord(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t pos = 0; pos < name.size();) {
    const base::Rune r = base::DecodeRune(name, pos);
    pos += r.len;
    if (!r.valid || base::IsUnsafeControl(r.cp)) return false;
    if (r.cp >= 0x80) {
      if (IsSpace(r.cp)) return false;
      continue;
    }
    const char c = static_cast<char>(r.cp);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("-_./:@+,").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool EndsInLoneBackslash(std::string_view text) {
  Scanner s{text};
  auto none = [](auto&&...) {};
  while (s.pos < text.size()) {
    // The scanner takes an escaping backslash with what it escapes, so a
    // backslash it meets as the last byte outside quotes escapes nothing.
    if (s.quoting == Quoting::None && s.pos + 1 == text.size() && text[s.pos] == '\\') return true;
    s.step(none, none, none, none);
  }
  return false;
}

namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The syntax token that starts at text[pos], a character outside quotes;
// `wordStart` tells whether a word starts there. Empty for none.
std::string_view syntaxAt(std::string_view text, std::size_t pos, bool wordStart) {
  const std::string_view rest = text.substr(pos);
  const char c = rest[0];
  auto twice = [&](char d) { return rest.size() > 1 && rest[1] == d; };
  switch (c) {
    case '>':
      return rest.substr(0, twice('>') ? 2 : 1);
    case '<':
    case ';':
    case '`':
    case '*':
    case '?':
      return rest.substr(0, 1);
    case '&':
      return twice('&') ? rest.substr(0, 2) : std::string_view();
    case '|':
      return twice('|') ? rest.substr(0, 2) : std::string_view();
    case '~':
    case '#':
      return wordStart ? rest.substr(0, 1) : std::string_view();
    case '2':
      return wordStart && twice('>') ? rest.substr(0, 2) : std::string_view();
    case '$': {
      if (twice('(')) return rest.substr(0, 2);
      if (rest.size() > 2 && rest[1] == '{' && isNameStart(rest[2])) {
        std::size_t end = 2;
        while (end < rest.size() && isNameChar(rest[end])) ++end;
        if (end < rest.size() && rest[end] == '}') return rest.substr(0, end + 1);
        return {};
      }
      if (rest.size() < 2 || !isNameStart(rest[1])) return {};
      std::size_t end = 1;
      while (end < rest.size() && isNameChar(rest[end])) ++end;
      return rest.substr(0, end);
    }
    default:
      return {};
  }
}

}  // namespace

std::vector<std::string> ShellSyntax(std::string_view command) {
  std::vector<std::string> found;
  Scanner s{command};
  bool wordStart = true;
  auto none = [](auto&&...) {};
  auto boundary = [&] { wordStart = true; };
  while (s.pos < command.size()) {
    std::size_t skip = 0;
    // Inside double quotes a shell still expands "$" and "`".
    const char c = command[s.pos];
    if (s.quoting == Quoting::None || (s.quoting == Quoting::Double && (c == '$' || c == '`'))) {
      const std::string_view token = syntaxAt(command, s.pos, wordStart);
      if (!token.empty()) {
        if (std::find(found.begin(), found.end(), token) == found.end()) found.emplace_back(token);
        skip = token.size();
      }
    }
    if (skip > 1) {
      // A token of several characters ("&&", "$HOME") is passed whole, so
      // that its parts are not taken for tokens of their own.
      s.pos += skip;
      wordStart = false;
      continue;
    }
    wordStart = false;
    s.step(none, boundary, boundary, none);
  }
  return found;
}

std::string Quote(std::string_view name, Quoting where) {
  std::string out;
  if (where == Quoting::None && name.empty()) return "''";
  for (std::size_t pos = 0; pos < name.size();) {
    const base::Rune r = base::DecodeRune(name, pos);
    const std::string_view ch = name.substr(pos, r.len);
    pos += r.len;
    switch (where) {
      case Quoting::None:
        if ((r.len == 1 && kSpecial.find(ch[0]) != std::string_view::npos) ||
            (r.valid && r.cp >= 0x80 && IsSpace(r.cp))) {
          out += '\\';
        }
        out += ch;
        break;
      case Quoting::Double:
        if (ch == "\"" || ch == "\\" || ch == "$") {
          out += '\\';
          out += ch;
        } else if (ch == "`" || ch == "!") {
          out.append("\"\\").append(ch).append("\"");
        } else {
          out += ch;
        }
        break;
      case Quoting::Single:
        if (ch == "'" || ch == "\\") {
          out.append("'\\").append(ch).append("'");
        } else {
          out += ch;
        }
        break;
    }
  }
  return out;
}

}  // namespace words
