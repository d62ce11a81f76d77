#include "app/tiplines.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/framewriter.h"

namespace {

using Attrs = std::vector<term::Attribute>;
using Runs = std::vector<std::pair<std::string, Attrs>>;

// A line as runs of text with the same attributes: "tar -xf " {} then
// "archive" {36}.
Runs runs(const term::Line& line) {
  Runs out;
  for (const term::Cell& c : line) {
    std::string ch;
    base::AppendRune(ch, static_cast<char32_t>(c.ch));
    if (!out.empty() && out.back().second == c.attr.ToVector()) {
      out.back().first += ch;
    } else {
      out.emplace_back(ch, c.attr.ToVector());
    }
  }
  return out;
}

pages::Tip tip(std::string desc, std::string command) {
  return pages::Tip{std::move(desc), pages::Command{std::move(command)}};
}

const Attrs kNone = {};
const Attrs kCyan = {36};
const Attrs kWhite = {37};
const Attrs kBlue = {94};
const std::string kFFFD = "\xef\xbf\xbd";

TEST(RenderItem, CommandLineHighlightsEachArgumentAtItsOwnPlace) {
  struct Case {
    std::string command;
    Runs expected;  // after the white indent
  };
  const std::vector<Case> cases = {
      {"tar -xf {{archive}}", {{"tar -xf ", kNone}, {"archive", kCyan}}},
      {"ls {{path}} -la", {{"ls ", kNone}, {"path", kCyan}, {" -la", kNone}}},
      {"{{command}} --help", {{"command", kCyan}, {" --help", kNone}}},
      {"cp {{source}} {{target}}",
       {{"cp ", kNone}, {"source", kCyan}, {" ", kNone}, {"target", kCyan}}},
      {"sort -o {{o}}", {{"sort -o ", kNone}, {"o", kCyan}}},
      {"{{file}} {{file}}", {{"file", kCyan}, {" ", kNone}, {"file", kCyan}}},
      {"uptime -p", {{"uptime -p", kNone}}},
      {"echo {{a}}", {{"echo ", kNone}, {"a", kCyan}}},
      // The later "{{" opens the placeholder, and in the run of "}" after
      // it the last two close it: the others are its name.
      {"{{}{{}}}}}", {{"{{}", kNone}, {"}}}", kCyan}}},
      // In a run of four the first two open and the last two close.
      {"{{a}}{{{{a}}}}", {{"a{{a}}", kCyan}}},
      {"curl -d '{{{\"name\":\"bob\"}}}'",
       {{"curl -d '", kNone}, {"{\"name\":\"bob\"}", kCyan}, {"'", kNone}}},
      // Escaped braces are shown as braces, never as an argument.
      {"docker inspect '\\{\\{.Id\\}\\}'", {{"docker inspect '{{.Id}}'", kNone}}},
      {"cmake -G {{\\{\\{Generator\\}\\}}}",
       {{"cmake -G ", kNone}, {"{{Generator}}", kCyan}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto lines = app::RenderItem(tip("d", c.command), {}, false);
    ASSERT_EQ(lines.size(), 2u);
    Runs expected = {{"  ", kWhite}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(runs(lines[1]), expected);
  }
}

TEST(RenderItem, FirstLineMarksTheCurrentItem) {
  const pages::Tip t = tip("List files", "ls");
  EXPECT_EQ(runs(app::RenderItem(t, {}, true)[0]), (Runs{{"> ", kCyan}, {"List files", kBlue}}));
  EXPECT_EQ(runs(app::RenderItem(t, {}, false)[0]), (Runs{{"  ", kNone}, {"List files", kBlue}}));
  const int matches[] = {0, 1};
  EXPECT_EQ(app::RenderItem(t, matches, false), app::RenderItem(t, {}, false));
}

TEST(RenderItem, PageTextControlsAreShownAsReplacementCharacters) {
  const auto lines = app::RenderItem(
      tip("red \x1b[31mtext\r", "printf '\x1b]0;title\x07'\t{{x\xc2\x9b}}\xff"), {}, false);
  EXPECT_EQ(runs(lines[0]), (Runs{{"  ", kNone}, {"red " + kFFFD + "[31mtext" + kFFFD, kBlue}}));
  // U+009B (CSI) is a C1 control; tab is kept; a bad byte is U+FFFD.
  EXPECT_EQ(runs(lines[1]), (Runs{{"  ", kWhite},
                                  {"printf '" + kFFFD + "]0;title" + kFFFD + "'\t", kNone},
                                  {"x" + kFFFD, kCyan},
                                  {kFFFD, kNone}}));
}

// ItemBytes gives exactly the bytes the screen writer gives RenderItem's
// lines, with colour groups and without, current or not.
TEST(ItemBytes, MatchesWriteCellsOfRenderItem) {
  const std::vector<pages::Tip> tips = {
      tip("Extract an archive", "tar -xf {{archive}}"),
      tip("Copy", "cp {{source}} {{target}}"),
      tip("", ""),
      tip("Caf\xc3\xa9 \xe6\x9d\xb1", "echo {{na\xc3\xafve}} \xf0\x9f\x98\x80"),
      tip("red \x1b[31mtext\r", "printf '\x1b]0;title\x07'\t{{x\xc2\x9b}}\xff"),
      tip("bad \xc3", "{{}{{}}}}}"),
      tip("d", "{{a}}{{{{a}}}}"),
      tip("d", "echo {{a}}"),
  };
  for (bool colour : {false, true}) {
    color::SetEnabledForTesting(colour);
    for (const pages::Tip& t : tips) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(testing::Message() << "colour " << colour << " current " << current << " "
                                        << t.cmd.command);
        testing_term::RecordingWriter out;
        term::FrameWriter cells(out), bytes(out);
        for (const term::Line& line : app::RenderItem(t, {}, current)) {
          ASSERT_TRUE(cells.WriteCells(line));
        }
        app::ItemBytes item;
        std::string line = "x";
        item.FirstLine(t, current, colour, line);
        ASSERT_TRUE(bytes.Write(line.substr(1)));
        line.clear();
        item.SecondLine(t, colour, line);
        ASSERT_TRUE(bytes.Write(line));
        EXPECT_EQ(bytes.Buffered(), cells.Buffered());
      }
    }
  }
  color::SetEnabledForTesting(false);
}

}  // namespace
