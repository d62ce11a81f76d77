// Argument filling: after a tip is picked, one line for each argument of
// its command, edited with file-name completion that offers the files of
// the argument's extension first, and the finished command.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/recall.h"
#include "lineedit/editor.h"
#include "pages/page.h"
#include "pages/segment.h"
#include "words/words.h"
#include "term/console.h"

namespace app {

// Who reads the finished command: vesk's own run (words/words.h splits it)
// or a shell's line (print mode), which bash, zsh or fish reads.
enum class Reader { Run, ShellLine };

// Writes a line feed to the console's screen, then asks for each placeholder
// of the tip's command in order (pages/segment.h), on a line of the console starting
// "$ <name> -> ", and returns the command with the values in place (each
// put in as it is, never searched again). A placeholder naming alternatives opens its line with
// them in the menu; file names accepted from the menu are quoted for the
// place they go, and one starting with "-" is written "./-name". A name
// answered before with one word starts its line with that word itself (the
// value, unquoted), and what that line gives is a value too, quoted afresh
// for its own place; an earlier answer of several words, or one holding
// shell syntax, starts the line as it was typed where the quoting is the
// same, and an empty line elsewhere. No tip gives "" at once; a command
// without arguments comes back unchanged. Ctrl-C in a line fails with
// base::Cancelled() and asks nothing more. For a shell's line, a value
// holding a control character fails, and so does one that is no plain
// word (words::IsPlainWord) where the shells read the quoting before it in
// different ways (words::ShellQuotingAt). Otherwise fails only when a line
// cannot be read at all (no terminal). With drew, the rows it leaves on
// screen (its line feed and every ended line) are told to it as they go.
//
// With memory, each line offers the values given before for its name
// (History::Values of memory's page: Up and Down go through them, and the
// hint of an empty line is the newest), each written as it would be typed
// there (a value quoted for its place, once; a text kept as typed, as it
// is), and memory's `given` receives each placeholder's name and the one
// value its line gave, unquoted, or, when it gave no one value (several
// words, text for a shell to act on), the line as typed, in order.
struct ArgumentMemory {
  const history::History* past = nullptr;
  std::string page;
  std::vector<history::Value> given;
};
base::Result<std::string> SuggestCommand(term::Console& console, const pages::TipRef& item,
                                         const std::function<void(int rows)>& drew = {},
                                         Reader reader = Reader::Run,
                                         ArgumentMemory* memory = nullptr);

// Reads one line with the given settings. SuggestCommandWith asks for each
// argument as SuggestCommand does, without the line feed before.
using LineReader = std::function<base::Result<std::string>(const lineedit::Settings&)>;
base::Result<std::string> SuggestCommandWith(const pages::TipRef& item, const LineReader& read,
                                             Reader reader = Reader::Run,
                                             ArgumentMemory* memory = nullptr);

// What stands glued to an argument's placeholder in the command
// (pages::GluedBefore, GluedAfter), as its line uses it.
struct Glue {
  std::string before;  // shown faint before the typed text
  std::string after;   // and after it
  // Names complete from "/": a "/" alone is glued before, after a blank or
  // at the command's start ("qdbus {{service}} /{{path/to/object}}").
  bool fromRoot = false;
  // The extension glued after ("{{path/to/notebook}}.ipynb" gives
  // ".ipynb"): a "." and letters, digits, ".", "_", "-" or "+", at least
  // one of them a letter or digit; "" for none.
  std::string extension;
};
Glue GlueOf(const std::vector<pages::Piece>& pieces, std::size_t k);

// The value without what the glued text adds anyway: a leading "/" when
// the glued text before ends in "/", and the glued extension at its end
// (unless the value is nothing else). "/KWin" after "/" gives "KWin",
// "a.ipynb" before ".ipynb" gives "a".
std::string WithoutGlue(std::string value, const Glue& glue);

// The line editor's settings for the argument `name`, whose placeholder
// stands where `where` is in force (inside the page's own quotes, say),
// with the text glued to it. A line of a value (valueLine) is one word as
// it stands: names from the menu go in unquoted.
lineedit::Settings ArgumentSettings(std::string_view name,
                                    words::Quoting where = words::Quoting::None,
                                    const Glue& glue = {}, bool valueLine = false);

// A form of an option or choice placeholder as it goes into the command:
// each of its words that holds "?", "*" or "[" quoted for the place
// (words::Quote), so that no shell takes it for a pattern; others as they
// are. "-?" gives "-\?".
std::string QuoteGlobs(std::string_view form, words::Quoting where);

// A "." and at most three code points from the end of name, or "": names
// shorter than two bytes or holding ".." have none. "file.txt" gives
// ".txt", "archive.tar.gz" ".gz", "image.jpeg" and "dir/name" nothing.
std::string GetFileExtension(std::string_view name);

// The extension of the argument whose line is open ("" for none).
const std::string& CurrentExtension();
void SetCurrentExtension(std::string ext);

// The completer of the argument lines: with a current extension, the
// entries ending in it (compared exactly) first, then every matching entry;
// prefixes compared without regard to case; repeats removed.
std::vector<lineedit::Suggestion> FileExtCompleterFunc(std::string_view text, std::size_t cursor);

// The completer of an argument line whose placeholder stands where `where`
// is in force: the word before the cursor is read as the command's words
// are split (quotes and backslashes removed, a blank inside them kept), its
// files offered as FileExtCompleterFunc offers them, and each name quoted
// for the place it goes (words::Quote), so that an accepted name is one
// word however it is spelt.
// With glue, a first word completes from "/" when glue.fromRoot, and a
// name ending in glue.extension goes in without it (the menu shows it
// whole); that extension's entries come first.
std::vector<lineedit::Suggestion> QuotedCompleterFunc(std::string_view text, std::size_t cursor,
                                                      words::Quoting where, const Glue& glue = {});

// The completer of a line whose text is one value, not shell text: the text
// before the cursor is the word, and names go in as they are. In both, a
// name starting with "-" that would start the word goes in as "./-name",
// so that the program cannot take it for an option.
std::vector<lineedit::Suggestion> ValueCompleterFunc(std::string_view text, std::size_t cursor,
                                                     const Glue& glue = {});

// The list without repeats (same text and description), first ones kept,
// order unchanged. Linear in the list's length.
std::vector<lineedit::Suggestion> RemoveDuplicates(std::vector<lineedit::Suggestion> list);

}  // namespace app
