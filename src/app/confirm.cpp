#include "app/confirm.h"

#include <signal.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "base/safetext.h"
#include "base/signals.h"
#include "color/color.h"
#include "words/words.h"

namespace app {

std::string ShellSyntaxNote(std::string_view command, bool colour) {
  const std::vector<std::string> syntax = words::ShellSyntax(command);
  if (syntax.empty()) return "";
  // "||" is no plain text here: the splitter takes it for two bars.
  std::string listed;
  std::size_t plain = 0;
  bool bars = false;
  bool comment = false;
  for (const std::string& s : syntax) {
    if (s == "||") {
      bars = true;
      continue;
    }
    comment = comment || s == "#";
    listed += (listed.empty() ? "" : ", ") + s;
    ++plain;
  }
  std::string note = "vesk runs no shell: ";
  if (plain > 0) {
    note += listed + (plain == 1 ? " reaches" : " reach") + " the program as plain text";
    if (comment) note += " (a shell takes # for the start of a comment)";
  }
  if (bars) {
    note += plain > 0 ? "; " : "";
    note += "|| leaves an empty command between its two bars, so the run fails";
  }
  note += ". A shell runs it from the Ctrl-G widget: vesk --init-bash, --init-zsh or --init-fish "
          "(README, \"Shell integration\").";
  return colour ? color::Group(note, {color::kFaint}) + "\n" : note + "\n";
}

std::string ConfirmQuestion(std::string_view command, bool colour) {
  std::string q = colour ? color::Group("? ", {color::kGreen, color::kBold}) : "? ";
  q += base::SafeText(command);
  q += " [Y/n] ";
  return q;
}

std::optional<std::string> ReadAnswer(term::Console& console, term::Writer* echo) {
  // Bytes typed ahead were read while the terminal was raw: their Enter may
  // be a carriage return, as may that of bytes typed before the terminal
  // went back to line mode and read from it now.
  if (echo != nullptr && !console.Buffered().empty()) {
    const std::string_view ahead = console.Buffered();
    const std::size_t end = ahead.find_first_of("\r\n");
    std::string echoed = base::SafeText(ahead.substr(0, end));
    if (end != std::string_view::npos) echoed += '\n';
    (void)term::WriteAll(*echo, echoed);
  }
  term::Waits waits;
  waits.continued = false;
  for (std::size_t scanned = 0;;) {
    const std::string_view got = console.Buffered();
    const std::size_t end = got.find_first_of("\r\n", scanned);
    if (end != std::string_view::npos) {
      // The line end counts; a carriage return with room for the line feed
      // that may follow it.
      if (end + (got[end] == '\r' ? 2 : 1) > kMaxAnswer) {
        console.Consume(0, got.size());
        return std::nullopt;
      }
      std::size_t next = end + 1;
      if (got[end] == '\r' && next < got.size() && got[next] == '\n') ++next;
      std::string answer(got.substr(0, end));
      // What follows the line end stays for the next reader.
      console.Consume(0, next);
      return answer;
    }
    scanned = got.size();
    if (got.size() >= kMaxAnswer) {
      console.Consume(0, got.size());
      return std::nullopt;
    }
    waits.maxRead = kMaxAnswer - got.size();
    if (console.Fill(waits).kind == term::Event::Kind::Input) continue;
    // The end of input answers nothing, whatever was typed before it:
    // Ctrl-D backs out, and a script that gives no answer runs nothing.
    console.Consume(0, got.size());
    return std::nullopt;
  }
}

base::Status ConfirmCommand(term::Console& console, std::string_view command,
                            const Streams& streams, const std::function<void()>& onYes) {
  base::IgnoredSignals noPipe({SIGPIPE});
  std::fflush(stdout);
  const std::string asking =
      ShellSyntaxNote(command, console.Colour()) + ConfirmQuestion(command, console.Colour());
  if (auto asked = term::WriteAll(console.Out(), asking); !asked) {
    return base::Fail(asked.error().Wrap("could not ask for confirmation: "));
  }
  const std::optional<std::string> answer = ReadAnswer(console, &console.Out());
  if (!answer) {
    // No answer, no run; the question's row ends, as an Enter would have
    // ended it.
    (void)term::WriteAll(console.Out(), "\n");
    return {};
  }
  const bool sudo = !answer->empty() && answer->back() == '!';
  const bool yes = answer->empty() || answer->front() == 'Y' || answer->front() == 'y';
  if (!yes) return {};
  bool told = false;
  const auto tell = [&] {
    if (onYes && !std::exchange(told, true)) onYes();
  };
  base::Status ran = RunCommand(command, sudo, streams, tell);
  tell();
  return ran;
}

}  // namespace app
