// Words of a command line, split as a shell splits them but with nothing
// expanded, and names quoted so that they split back into themselves.
//
// Splitting: white space outside quotes separates words (Unicode white
// space, see IsSpace); "|" outside quotes separates the stages of a
// pipeline. Single quotes keep everything literally. Double quotes keep
// everything but \", \\, \` and \$, which stand for the character after
// the backslash. A backslash outside quotes keeps the next character (a
// backslash at the very end stands for itself). Quotes are removed, and
// an empty pair ('' or "") makes an empty word. Nothing else is special:
// $NAME, globs, ~, >, && and ; are plain text.
//
// Quoting is read the same way by this splitter and by bash, zsh and
// fish, so one quoted name serves both a command run here and one put on
// a shell's line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace words {

// Whether cp is white space as Unicode defines it: the ASCII blanks
// (tab, line feed, vertical tab, form feed, carriage return, space),
// U+0085, and the space, line and paragraph separators (U+00A0 and the
// other Zs, U+2028, U+2029).
bool IsSpace(char32_t cp);

// text without white space at either end.
std::string_view TrimSpace(std::string_view text);

// One stage of a pipeline: its words, the first naming the program.
using Stage = std::vector<std::string>;

// The stages of command, split at every "|" outside quotes (so one stage
// for a command without one); a stage may have no words. Bytes that are not
// valid UTF-8 belong to words. An unterminated quote fails with a message
// naming the quote and the command (shown safely), before anything could
// run.
base::Result<std::vector<Stage>> Split(std::string_view command);

// A word of a shell's line: as the splitter reads it (quotes removed), and
// where in the line it is spelt, [start, end).
struct LineWord {
  std::string word;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The first `max` words of a shell's line, split as Split splits, up to the
// first "|" outside quotes; a quote left open (a line still being typed) is
// closed at the line's end.
std::vector<LineWord> LineWords(std::string_view line, std::size_t max);

// Where a place in a command stands for the splitter.
enum class Quoting {
  None,    // outside quotes
  Single,  // inside single quotes
  Double,  // inside double quotes
};

// The quoting in force just before byte `at` of command (at most its size):
// whether a quote opened before it is still open there. `from` is the
// quoting in force where command begins (a text that stands inside a
// quote opened before it).
Quoting QuotingAt(std::string_view command, std::size_t at, Quoting from = Quoting::None);

// Where the last word of text begins: just after the last white space or
// "|" outside quotes (0 when there is none), text beginning where `from`
// is in force.
std::size_t LastWordStart(std::string_view text, Quoting from = Quoting::None);

// The one word that text makes, its quotes removed and any quote left open
// closed, text beginning where `from` is in force; none when it holds a
// blank or "|" outside quotes. An empty text is the empty word.
std::optional<std::string> OneWord(std::string_view text, Quoting from = Quoting::None);

// The one word that text makes, its quotes removed and any quote left open
// closed, text beginning where `from` is in force; text itself when it
// makes no single word (it holds a blank or "|" outside quotes).
std::string Unquote(std::string_view text, Quoting from = Quoting::None);

// The shell syntax in command that a shell would act on and the splitter
// does not, outside quotes and not after a backslash, each as written,
// once, in order of first appearance: ">", ">>", "<", "2>", "&&", "||",
// ";", "$NAME" (also "${NAME}"), "$(", "`", "*", "?", and "~" and "#" (a
// comment to a shell) at the start of a word; "$NAME", "$(" and "`" inside double quotes too, where a
// shell expands them all the same.
std::vector<std::string> ShellSyntax(std::string_view command);

// The quoting that bash, zsh and fish all find in force at the end of text,
// the start of a shell's line up to some place of it: none when they find
// it in different ways there, which the splitter's own rules cannot tell
// apart ($'...', where \' does not end the quotes in bash and zsh; \' and
// \\ inside single quotes, which fish reads as escapes), or when text
// holds a command substitution or ${...} inside double quotes or a
// backquote anywhere, whose quotes nest in ways the shells do not share.
std::optional<Quoting> ShellQuotingAt(std::string_view text);

// Whether name reads as itself, one word, at every place of a command and
// in every shell: not empty, and only letters, digits, "-_./:@+," and
// non-ASCII text that is no white space.
bool IsPlainWord(std::string_view name);

// Whether text ends in a backslash outside quotes with nothing after it:
// the splitter keeps it as a character, a shell's line takes it for a line
// continuation.
bool EndsInLoneBackslash(std::string_view text);

// name written so that, put at a place of a command where `where` is in
// force, it splits back into exactly name and is one word (with the
// surrounding quotes, if any). Outside quotes a backslash goes before
// every character that the splitter or a shell acts on (white space,
// quotes, backslash, "|", "$", globs, redirections, "~", "#", "!", ...);
// letters, digits, non-ASCII text and "-_./:@+," stay as they are; an
// empty name is ''. Inside double quotes, only ", \ and $ get a
// backslash; ` and ! close the quotes, stand escaped and reopen them
// ("a"\`"b"), since shells read them inside double quotes in different
// ways. Inside single quotes, ' and \ close the quotes the same way
// ('a'\''b').
std::string Quote(std::string_view name, Quoting where = Quoting::None);

}  // namespace words
