#include "flags/man.h"

#include <algorithm>
#include <vector>

namespace flags {

namespace {

// Text for a roff text line: backslashes and dashes escaped, and a leading
// "." or "'" kept from being read as a request.
std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
  return out;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A double-quoted macro argument: quotes inside are doubled.
std::string macroArg(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The lines of text, split at line feeds.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// A section: ".SH", then its paragraphs, an example (every line indented
// by two blanks) kept line for line without filling.
std::string sectionText(const ManSection& section) {
  std::string out = ".SH " + macroArg(escape(upper(section.title))) + "\n";
  std::vector<std::string> paragraph;
  bool first = true;
  auto flush = [&] {
    if (paragraph.empty()) return;
    if (!first) out += ".PP\n";
    first = false;
    const bool example = std::all_of(paragraph.begin(), paragraph.end(),
                                     [](const std::string& l) { return l.starts_with("  "); });
    if (example) out += ".RS\n.nf\n";
    for (const std::string& l : paragraph) {
      std::string text = escape(example ? l.substr(2) : l);
      // Leading blanks would break a filled line; \& guards a line start.
      if (example && text.starts_with(' ')) text.insert(0, "\\&");
      out += text + "\n";
    }
    if (example) out += ".fi\n.RE\n";
    paragraph.clear();
  };
  for (const std::string& l : lines(section.text)) {
    if (l.empty()) {
      flush();
    } else {
      paragraph.push_back(l);
    }
  }
  flush();
  return out;
}

}  // namespace

std::string ManPage(const AppInfo& app) {
  const std::string name = escape(app.name);
  std::string out;
  out += ".TH " + macroArg(escape(upper(app.name))) + " 1 \"\" " + macroArg(escape(app.version)) + "\n";
  // One line, "name \- summary": whatis and apropos index it.
  out += ".SH NAME\n" + name;
  if (!app.summary.empty()) out += " \\- " + escape(app.summary);
  out += "\n";
  out += ".SH SYNOPSIS\n";
  out += "\\fB" + name + "\\fR [\\fIflags\\fR]";
  if (app.hasArg) out += " [\\fI" + escape(app.argName) + "\\fR...]";
  out += "\n";
  out += ".SH DESCRIPTION\n";
  out += "Flags may stand anywhere among the words of the command line.\n";
  out += "Every flag can also be given as \\fB\\-\\-no\\-\\fR\\fIname\\fR, which turns it off,\n";
  out += "and one-letter flags can be combined in one word.\n";
  out += "The word \\fB\\-\\-\\fR ends the flags: every later word is an argument.\n";
  out += ".PP\n";
  out += "A word \\fB@\\fR\\fIfile\\fR is replaced by the lines of \\fIfile\\fR, one word a line;\n";
  out += "lines that begin with # are skipped.\n";
  out += ".SH OPTIONS\n";
  for (const FlagInfo& f : app.flags) {
    if (f.hidden) continue;
    out += ".TP\n";
    if (f.shortName != 0) out += "\\fB\\-" + escape(std::string(1, f.shortName)) + "\\fR, ";
    out += "\\fB\\-\\-" + escape(f.name) + "\\fR\n";
    out += escape(f.help) + "\n";
  }
  if (app.hasArg) {
    out += ".SH ARGUMENTS\n";
    out += ".TP\n";
    out += "\\fI" + escape(app.argName) + "\\fR...\n";
    out += escape(app.argHelp) + "\n";
  }
  for (const ManSection& section : app.manSections) out += sectionText(section);
  return out;
}

}  // namespace flags
