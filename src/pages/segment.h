// The pieces of an example command: the text that stands as written, and
// the placeholders in double braces that the user fills in.
//
// The command is scanned once from the left. "\{\{" and "\}\}" stand for
// literal "{{" and "}}" (only where both braces are escaped): they are never
// a placeholder's braces, and they are shown and filled in without their
// backslashes, in text and inside a placeholder's name alike. "{{" opens a placeholder (a
// later "{{" before any "}}" opens it again there, and what stood before
// it is text), "}}" closes the open one; a "}}" with none open, and a "{{"
// never closed, are text. In a run of three or more "{" the first two open
// and in a run of three or more "}" the last two close, so that braces of
// the name itself stay in it: "{{{"a":1}}}" names "{"a":1}",
// "{{stash@{0}}}" names "stash@{0}". Both the drawing of a tip and the filling of its
// command walk these pieces, so the places they find always agree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

// What a placeholder asks for.
enum class Form {
  Free,    // any text; file names are offered
  Option,  // "{{[-C|--directory]}}": one option in its short or long form
  Choice,  // "{{on|off}}": one of a few single words
};

struct Piece {
  bool placeholder = false;
  // The bytes of the command the piece stands for: for a placeholder its
  // braces included.
  std::size_t start = 0;
  std::size_t length = 0;
  // What is shown, escaped braces without their backslashes: the text
  // itself, or the placeholder's name (the text between its braces).
  std::string text;
  Form form = Form::Free;
  // The forms an Option or Choice placeholder names, in page order.
  std::vector<std::string> alternatives;

  friend bool operator==(const Piece&, const Piece&) = default;
};

// At most this many placeholders in one command; past it "}}" closes
// nothing (a crafted line cannot make the pieces grow without bound).
inline constexpr std::size_t kMaxPlaceholders = 256;

// raw with every "\{\{" and "\}\}" as "{{" and "}}", into out.
void UnescapeBraces(std::string_view raw, std::string& out);

// Whether s holds an escaped pair of braces, "\{\{" or "\}\}", at i.
inline bool EscapedAt(std::string_view s, std::size_t i) {
  const std::string_view four = s.substr(i, 4);
  return four == "\\{\\{" || four == "\\}\\}";
}

// What a piece shows: for a placeholder (its braces included in the
// `length` bytes from `start`) its name, the text between the braces; for
// text the text itself; escaped braces without their backslashes. A view
// of the command where it holds no backslash, else of `scratch`, which
// then holds the text.
inline std::string_view PieceText(std::string_view command, std::size_t start, std::size_t length,
                                  bool placeholder, std::string& scratch) {
  const std::string_view raw =
      placeholder ? command.substr(start + 2, length - 4) : command.substr(start, length);
  if (raw.find('\\') == std::string_view::npos) return raw;
  UnescapeBraces(raw, scratch);
  return scratch;
}

// Where the run of the brace at s[i] ends.
inline std::size_t BraceRunEnd(std::string_view s, std::size_t i) {
  const char brace = s[i];
  while (i < s.size() && s[i] == brace) ++i;
  return i;
}

// Where the pieces of command lie, in order: calls
// place(start, length, placeholder) for each, as Segment finds them, with
// nothing made. Drawing many tips walks these places alone.
template <class Place>
void ForEachPiece(std::string_view command, Place&& place) {
  std::size_t placeholders = 0;
  std::size_t textStart = 0;                  // where the current run of text began
  std::size_t open = std::string_view::npos;  // the open placeholder's "{{"
  std::size_t i = 0;
  while (i < command.size()) {
    const bool pair = i + 1 < command.size() && command[i + 1] == command[i];
    if (command[i] == '\\' && EscapedAt(command, i)) {
      i += 4;
    } else if (pair && command[i] == '{') {
      // In a longer run of "{" the first two open, the rest is the name's.
      open = i;
      i = BraceRunEnd(command, i);
    } else if (pair && command[i] == '}' && open != std::string_view::npos &&
               placeholders < kMaxPlaceholders) {
      // In a longer run of "}" the last two close, the rest is the name's.
      i = BraceRunEnd(command, i);
      if (open > textStart) place(textStart, open - textStart, false);
      place(open, i - open, true);
      ++placeholders;
      textStart = i;
      open = std::string_view::npos;
    } else {
      // Only "{", "}" and "\\" begin anything but text.
      ++i;
      while (i < command.size() && command[i] != '{' && command[i] != '}' && command[i] != '\\') ++i;
    }
  }
  if (command.size() > textStart) place(textStart, command.size() - textStart, false);
}

// The pieces of command in order: text and placeholders alternate freely,
// text pieces are never empty, and the pieces cover the command exactly.
// `out` is cleared first; its storage is reused from call to call.
void Segment(std::string_view command, std::vector<Piece>& out);
std::vector<Piece> Segment(std::string_view command);

// The text glued to the placeholder pieces[k]: the run of text right
// before it back to a blank, and right after it up to a blank, within the
// text pieces beside it ("" beside a blank, the command's ends or another
// placeholder). "/" of "qdbus {{service}} /{{path}}", ".ipynb" of
// "{{notebook}}.ipynb".
std::string_view GluedBefore(const std::vector<Piece>& pieces, std::size_t k);
std::string_view GluedAfter(const std::vector<Piece>& pieces, std::size_t k);

// The alternatives a placeholder's name offers, and their form: "[a|b]"
// is an Option whatever its forms hold (blanks: "[-d|--decompress
// --stdout]", a trailing "=": "[-o|--opt=]"); "a|b" whose alternatives are
// single words without "/" is a Choice; anything else is Free with no
// alternatives. A last alternative "..." says the list goes on: it is no
// alternative, and one named one at least remains. Alternatives are never
// empty.
Form PlaceholderForm(std::string_view name, std::vector<std::string>& alternatives);

}  // namespace pages
