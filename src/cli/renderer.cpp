#include "cli/renderer.h"

#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/bufferedwriter.h"

namespace cli {

namespace {

constexpr term::Attribute kCyan = color::kCyan;
constexpr term::Attribute kWhite = color::kWhite;
constexpr term::Attribute kBrightBlue = color::kBrightBlue;

// Appends text as cells with the attribute list `attrs`, unsafe controls
// shown as U+FFFD.
void draw(term::Line& line, std::string_view text, std::span<const term::Attribute> attrs) {
  for (term::Cell& c : term::CprintAttrs(text, attrs)) {
    if (isUnsafeControl(static_cast<char32_t>(c.Ch))) c.Ch = base::kReplacementChar;
    line.push_back(std::move(c));
  }
}

void drawPlain(term::Line& line, std::string_view text) { draw(line, text, {}); }

void drawIn(term::Line& line, std::string_view text, term::Attribute attr) {
  const term::Attribute attrs[] = {attr};
  draw(line, text, attrs);
}

term::Line commandLine(const pages::Command& cmd) {
  term::Line line;
  line.reserve(2 + cmd.Command.size());
  drawIn(line, "  ", kWhite);
  if (cmd.Args.empty()) {
    drawPlain(line, cmd.Command);
    return line;
  }
  std::string text = cmd.Command;
  std::size_t drawn = 0;
  for (const std::string& arg : cmd.Args) {
    const std::string braced = "{{" + arg + "}}";
    const std::size_t at = text.find(braced);
    if (at == std::string::npos) continue;
    text.replace(at, braced.size(), arg);
    // A replacement can make a braced form appear before the drawn
    // position ("{{}{{}}}}}"); the gap is then empty.
    if (at > drawn) drawPlain(line, std::string_view(text).substr(drawn, at - drawn));
    drawIn(line, arg, kCyan);
    drawn = at + arg.size();
  }
  if (drawn < text.size()) drawPlain(line, std::string_view(text).substr(drawn));
  return line;
}

}  // namespace

bool isUnsafeControl(char32_t cp) { return base::IsUnsafeControl(cp); }

std::string sanitizeDesc(std::string_view text) { return base::SafeText(text, true); }

std::vector<term::Line> renderItem(const pages::Tip& tip, std::span<const int> matches,
                                   bool current) {
  (void)matches;
  std::vector<term::Line> lines(2);
  lines[0].reserve(2 + tip.Desc.size());
  if (current) {
    drawIn(lines[0], "> ", kCyan);
  } else {
    drawPlain(lines[0], "  ");
  }
  drawIn(lines[0], tip.Desc, kBrightBlue);
  lines[1] = commandLine(tip.Cmd);
  return lines;
}

base::Status printStatic(const std::vector<pages::TipRef>& tips) {
  return printStatic(tips, term::Stdin(), term::Stdout());
}

base::Status printStatic(const std::vector<pages::TipRef>& tips, term::Reader& in,
                         term::Writer& out) {
  term::RawMode raw(in, out);
  if (!raw.ok()) return raw.status();
  term::BufferedWriter w = term::NewBufferedWriter(out);
  for (const pages::TipRef& tip : tips) {
    for (const term::Line& line : renderItem(*tip, {}, false)) {
      // A line the writer refuses is left out.
      (void)w.WriteCells(line);
    }
  }
  base::Status flushed = w.Flush();
  (void)raw.Close();
  return flushed;
}

}  // namespace cli
