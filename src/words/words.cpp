#include "words/words.h"

#include <utf8proc.h>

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

std::string Unquote(std::string_view text, Quoting from) {
  Scanner s{text, 0, from};
  std::string word;
  bool single = true;
  auto keep = [&](std::string_view ch) { word.append(ch); };
  auto boundary = [&] { single = false; };
  auto none = [] {};
  while (s.pos < text.size()) s.step(keep, boundary, boundary, none);
  return single ? word : std::string(text);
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
