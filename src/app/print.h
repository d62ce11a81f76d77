// Print mode: the finished command goes to standard output, for a shell
// to put into its own line, instead of being confirmed and run.
//
// The screens are drawn on the terminal (/dev/tty), whatever standard input
// and output are, and everything drawn is erased at the end, with the
// cursor back where it stood when the run began, so that the shell can
// redraw its line there.
//
// It saves the cursor where the run began, draws the first row below the
// cursor's row ("\r\n"), and at the end moves up over the rows drawn
// (which stops at the screen's top row), erases from there to the end of
// the screen, asks the terminal where the cursor is and puts it back on
// the saved one (the sequences are listed in term/escapes.h).
// The terminal is asked where the cursor is only at the end, so that the
// first frame waits for no reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/signals.h"
#include "pages/roots.h"
#include "term/console.h"

namespace app {

// The most leading words of a shell's line that can name a page.
inline constexpr std::size_t kMaxPageWords = 8;

// The longest leading run of words, at most kMaxPageWords, that names a
// page (git commit -m: git commit); none when no run does. A platform
// name that is not recognised stops the search at the run that needed it,
// so that its notice is reported. notes gets what the lookup of that run
// had to say.
std::vector<std::string> PageWords(const pages::Places& places, const std::vector<std::string>& words,
                                   std::vector<std::string>& notes);

// The most leading words of a shell's line that a command runner and its
// options may take.
inline constexpr std::size_t kMaxRunnerWords = 16;

// How many of the leading words, at most kMaxRunnerWords, run the command
// after them: a runner (sudo, doas, env, nice, nohup, time, command, exec,
// xargs, watch), its options with the values of those that take one
// ("sudo -u bob", "nice -n 5"), the variable settings of env and sudo
// (NAME=value), "--", and runners after runners ("sudo nice -n 5"). 0 when
// the first word is no runner.
std::size_t RunnerWords(const std::vector<std::string>& words);

// The page a shell's line names and how many of its leading words stay in
// front of the command: after a runner, the longest run of the words after
// it (PageWords) and the runner's words; where those name no page, or
// nothing follows the runner, the line's own longest run and none.
struct LinePage {
  std::vector<std::string> page;
  std::size_t runner = 0;
};
LinePage PageOfLine(const pages::Places& places, const std::vector<std::string>& words,
                    std::vector<std::string>& notes);

// How long the terminal may take to say where the cursor stands.
inline constexpr std::chrono::milliseconds kCursorReplyWait{500};

// The rows text takes on a terminal `width` columns wide, written from the
// start of a row with auto-wrap on: a line (ended by a line feed, or the
// text's end) fills at least one row and wraps at the width; a tab goes on
// to the next multiple of 8 but never past the last column. A width below 1
// counts one row a line.
int TextRows(std::string_view text, int width);

// Whether a shell's line may hold the command: no control character (C0
// but tab, DEL, C1) and no bidirectional control (U+202A to U+202E, U+2066
// to U+2069), which the line would show raw or which would make it read
// differently from what runs. Bytes that are not UTF-8 are taken as
// controls.
bool FitsShellLine(std::string_view command);

// The refusal of a command that does not fit a shell's line, naming the
// page it comes from.
base::Error RefusedCommand(std::string_view page);

// Why the command from the page cannot go on a shell's line: it does not
// fit one (RefusedCommand), or it ends in a backslash that escapes nothing,
// which vesk's run keeps as a character and a shell's line takes for a
// line continuation. None when it can.
std::optional<base::Error> ShellLineRefusal(std::string_view command, std::string_view page);

// Where the cursor stands in a reply to "\x1b[6n" within bytes: the reply's
// offset, length, row and column (1 for the first). Anything around it is
// other input. None without a complete reply.
struct CursorReply {
  std::size_t at = 0;
  std::size_t len = 0;
  int row = 1;
  int column = 1;
};
std::optional<CursorReply> FindCursorReply(std::string_view bytes);

// The screen of a print run: the console's, where everything drawn below
// the cursor's row is counted and erased at the end.
class PrintScreen {
 public:
  explicit PrintScreen(term::Console& console) : console_(console) {}

  // Saves the cursor's place and starts a new row below it, where the
  // screens begin. From here to End, a termination signal (SIGTERM, SIGHUP,
  // SIGINT, SIGQUIT) erases what was drawn below the start row, as End does
  // (the cursor at the start row's first column), before it ends the run.
  void Begin();

  // The cursor went down `rows` rows from where it stood.
  void Drew(int rows);
  // The cursor went down as far as text takes at the terminal's width.
  void DrewText(std::string_view text);

  // Erases everything drawn below the start row that is still on screen
  // (on a screen that scrolled, the start row may be gone: then all that
  // is visible) and puts the cursor back where it stood at Begin: in the
  // start row, wherever scrolling has moved it (the screen's top row when
  // it is gone), at the saved column. Without an answer from the terminal
  // the column is the first. With `forMessage`, the cursor stays at the
  // start of the row below the start row instead, where a message may
  // follow.
  void End(bool forMessage = false);

 private:
  // All of bytes to the terminal; a failed write is not reported.
  void show(std::string_view bytes);
  // Where the terminal says the cursor is; keys typed meanwhile stay in
  // the console's input.
  std::optional<CursorReply> askCursor();

  term::Console& console_;
  int rows_ = 0;  // rows below the start row the cursor stands
  bool begun_ = false;
  std::unique_ptr<base::FatalSignals> erasedOnSignal_;
};

// Writes the command and a line feed to standard output.
base::Status WriteCommand(std::string_view command);

// The failure to open the terminal of a print run, from its error.
base::Error NoTerminal(const base::Error& opening);

}  // namespace app
