#include "app/print.h"

#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "base/safetext.h"
#include "base/writeall.h"
#include "base/utf8.h"
#include "pages/pages.h"
#include "term/escapes.h"
#include "term/io.h"
#include "term/width.h"
#include "term/window.h"
#include "words/words.h"

namespace app {

namespace {

// Reading the cursor's reply: no echo, no line editing, a byte at a time.
constexpr term::Mode kReplyMode{ECHO | ICANON, true, false};

// Input taken while waiting for the reply is bounded: keys typed then are
// handed on, but a terminal that floods the input is not read for ever.
constexpr std::size_t kMaxReplyInput = 4096;

int terminalWidth(int fd) {
  const auto size = term::ReadWindowSize(fd);
  return size ? size->columns : 0;
}

}  // namespace

int TextRows(std::string_view text, int width) {
  int rows = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    term::Wrapper wrap(width);
    for (std::size_t pos = 0; pos < line.size() && width > 0;) {
      std::size_t len = 1;
      if (line[pos] == '\t') {
        wrap.Tab();
      } else {
        wrap.Place(term::CharWidth(term::ShownChar(line, pos, &len)));
      }
      pos += len;
    }
    rows += wrap.Row() + 1;
    start = end + 1;
  }
  return rows;
}

std::vector<std::string> PageWords(const pages::Places& places, const std::vector<std::string>& words,
                                   std::vector<std::string>& notes) {
  for (std::size_t n = std::min(words.size(), kMaxPageWords); n > 0; --n) {
    const std::span<const std::string> run(words.data(), n);
    pages::Lookup found = pages::Read(places, run);
    if (found.page || base::IsNotice(found.page.error())) {
      notes = std::move(found.notes);
      return {run.begin(), run.end()};
    }
  }
  return {};
}

namespace {

// A runner and the options of it that take a value as the next word
// (separated by blanks).
struct Runner {
  std::string_view name;
  std::string_view valued;
  bool settings = false;  // takes NAME=value words before the command
};

constexpr Runner kRunners[] = {
    {"sudo",
     "-u -g -p -C -D -r -t -T -U -h --user --group --prompt --close-from --chdir --role --type "
     "--command-timeout --other-user --host",
     true},
    {"doas", "-u -C"},
    {"env", "-u -C -S --unset --chdir --split-string", true},
    {"nice", "-n --adjustment"},
    {"nohup", ""},
    {"time", "-f -o --format --output"},
    {"command", ""},
    {"exec", "-a"},
    {"xargs",
     "-a -d -E -I -L -n -P -s --arg-file --delimiter --max-lines --max-args --max-procs "
     "--max-chars --process-slot-var"},
    {"watch", "-n --interval"},
};

bool takesValue(const Runner& runner, std::string_view option) {
  std::string_view list = runner.valued;
  while (!list.empty()) {
    const std::size_t blank = std::min(list.find(' '), list.size());
    if (list.substr(0, blank) == option) return true;
    list.remove_prefix(std::min(blank + 1, list.size()));
  }
  return false;
}

const Runner* runnerNamed(std::string_view word) {
  for (const Runner& r : kRunners) {
    if (r.name == word) return &r;
  }
  return nullptr;
}

bool isSetting(std::string_view word) {
  const std::size_t eq = word.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  for (char c : word.substr(0, eq)) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return !(word[0] >= '0' && word[0] <= '9');
}

}  // namespace

std::size_t RunnerWords(const std::vector<std::string>& words) {
  const std::size_t n = std::min(words.size(), kMaxRunnerWords);
  std::size_t at = 0;
  while (at < n) {
    const Runner* runner = runnerNamed(words[at]);
    if (runner == nullptr) break;
    ++at;
    while (at < n) {
      const std::string_view w = words[at];
      if (w == "--") {
        ++at;
        break;
      }
      if (w.starts_with('-') && w.size() > 1) {
        at += takesValue(*runner, w) ? 2u : 1u;
      } else if (runner->settings && isSetting(w)) {
        ++at;
      } else if (w == "-" && runner->name == "env") {
        ++at;
      } else {
        break;
      }
    }
  }
  return std::min(at, n);
}

LinePage PageOfLine(const pages::Places& places, const std::vector<std::string>& words,
                    std::vector<std::string>& notes) {
  const std::size_t runner = RunnerWords(words);
  if (runner > 0 && runner < words.size()) {
    const std::vector<std::string> after(words.begin() + static_cast<std::ptrdiff_t>(runner),
                                         words.end());
    std::vector<std::string> page = PageWords(places, after, notes);
    if (!page.empty()) return {std::move(page), runner};
  }
  notes.clear();
  return {PageWords(places, words, notes), 0};
}

bool FitsShellLine(std::string_view command) {
  for (std::size_t pos = 0; pos < command.size();) {
    const base::Rune r = base::DecodeRune(command, pos);
    if (!r.valid || base::IsUnsafeControl(r.cp)) return false;
    pos += r.len;
  }
  return true;
}

base::Error RefusedCommand(std::string_view page) {
  return base::Error("the command from the page " + base::SafeText(page) +
                     " holds a control character: it is not put on the shell's line");
}

std::optional<base::Error> ShellLineRefusal(std::string_view command, std::string_view page) {
  if (!FitsShellLine(command)) return RefusedCommand(page);
  if (words::EndsInLoneBackslash(command)) {
    return base::Error("the command from the page " + base::SafeText(page) +
                       " ends in a backslash, which a shell's line takes for a line "
                       "continuation: it is not put on the shell's line");
  }
  return std::nullopt;
}

std::optional<CursorReply> FindCursorReply(std::string_view bytes) {
  for (std::size_t at = bytes.find(term::kCsi); at != std::string_view::npos;
       at = bytes.find(term::kCsi, at + 1)) {
    std::size_t pos = at + term::kCsi.size();
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      const std::size_t digits = pos;
      while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && pos - digits < 6) {
        numbers[k] = numbers[k] * 10 + (bytes[pos] - '0');
        ++pos;
      }
      const char want = k == 0 ? ';' : 'R';
      ok = pos > digits && pos < bytes.size() && bytes[pos] == want;
      ++pos;
    }
    if (ok) return CursorReply{at, pos - at, std::max(numbers[0], 1), std::max(numbers[1], 1)};
  }
  return std::nullopt;
}

base::Error NoTerminal(const base::Error& opening) {
  return base::Error("no terminal for --print: /dev/tty: " + opening.Message());
}

void PrintScreen::show(std::string_view bytes) { (void)term::WriteAll(console_.Out(), bytes); }

std::optional<CursorReply> PrintScreen::askCursor() {
  // Only bytes read from now on can hold the reply; those before are keys
  // typed ahead, left for the screens.
  const std::size_t before = console_.Buffered().size();
  std::optional<CursorReply> found;
  term::RawMode mode(console_, kReplyMode);
  if (!mode.ok() || !term::WriteAll(console_.Out(), term::kAskCursor)) return found;
  term::Waits waits;
  waits.continued = false;
  waits.deadline = std::chrono::steady_clock::now() + kCursorReplyWait;
  while (console_.Buffered().size() < before + kMaxReplyInput) {
    if (auto reply = FindCursorReply(console_.Buffered().substr(before))) {
      found = *reply;
      console_.Consume(before + reply->at, reply->len);
      break;
    }
    waits.maxRead = before + kMaxReplyInput - console_.Buffered().size();
    if (console_.Fill(waits).kind != term::Event::Kind::Input) break;
  }
  return found;
}

namespace {

// What the signal handler of a print run needs: the screen's descriptor,
// and the rows below the start row counted so far (PrintScreen's rows_).
int gPrintFd = -1;
std::atomic<int> gPrintRows{0};

// Erases what the print run drew, as PrintScreen::End does but without
// asking the terminal anything, and lets the signal go on. The rows below
// the start row are those counted, and the list's block above the cursor
// while a list is drawn. Async-signal-safe.
void eraseOnSignal(int sig) {
  const int saved = errno;
  const int rows = gPrintRows.load(std::memory_order_relaxed) + term::Console::BlockRows();
  // The bytes go together on the stack: nothing here may allocate.
  char buf[64];
  std::size_t len = 0;
  const auto put = [&](std::string_view part) {
    for (char c : part) buf[len++] = c;
  };
  if (rows > 1) {
    const fmt::format_int up(rows - 1);
    put(term::kCsi);
    put({up.data(), up.size()});
    put("A");
  }
  put("\r");
  put(term::kEraseBelow);
  put(term::kLineUp);
  put("\r");
  if (gPrintFd >= 0) base::WriteOnce(gPrintFd, std::string_view(buf, len));
  errno = saved;
  base::FatalSignals::Reraise(sig);
}

}  // namespace

void PrintScreen::Begin() {
  show(std::string(term::kSaveCursor) + "\r\n");
  rows_ = 1;
  begun_ = true;
  gPrintRows.store(rows_, std::memory_order_relaxed);
  term::Console::SetBlockRows(0);
  gPrintFd = console_.Out().Fd();
  erasedOnSignal_ = std::make_unique<base::FatalSignals>(eraseOnSignal);
}

void PrintScreen::Drew(int rows) {
  // What the list drew is counted here from now on: the block's rows go
  // first, so that a signal in between erases too little rather than rows
  // of the shell's.
  term::Console::SetBlockRows(0);
  if (rows > 0) rows_ += rows;
  gPrintRows.store(rows_, std::memory_order_relaxed);
}

void PrintScreen::DrewText(std::string_view text) {
  Drew(TextRows(text, terminalWidth(console_.Out().Fd())));
}

void PrintScreen::End(bool forMessage) {
  if (!begun_) return;
  begun_ = false;
  erasedOnSignal_.reset();
  // From the row below the start (or the screen's top, where the start row
  // has scrolled away), everything goes.
  std::string bytes;
  term::AppendCursorMove(bytes, rows_ - 1, 'A');
  bytes += '\r';
  bytes += term::kEraseBelow;
  show(bytes);
  rows_ = 0;
  if (forMessage) return;
  // The start row is the one above, unless it has scrolled away (the row
  // below it is then the top one); the saved cursor tells the column.
  const std::optional<CursorReply> below = askCursor();
  std::optional<CursorReply> saved;
  if (below) {
    show(term::kRestoreCursor);
    saved = askCursor();
  }
  if (!below || !saved) {
    std::string up;
    term::AppendCursorMove(up, 1, 'A');
    show(up + "\r");
    return;
  }
  const int row = std::max(below->row - 1, 1);
  std::string to;
  term::AppendCursorTo(to, row, saved->column);
  show(to);
}

base::Status WriteCommand(std::string_view command) {
  term::FdWriter out(STDOUT_FILENO);
  std::fflush(stdout);
  return term::WriteAll(out, std::string(command) + "\n");
}

}  // namespace app
