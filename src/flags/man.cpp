#include "flags/man.h"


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

// An example: its lines indented and kept as they are (no filling); a line
// that starts with a blank is guarded, which would otherwise break.
std::string exampleText(const std::string& text) {
  std::string out = ".PP\n.RS\n.nf\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = escape(text.substr(start, end - start));
    if (line.starts_with(' ')) line.insert(0, "\\&");
    out += line + "\n";
    start = end + 1;
  }
  return out + ".fi\n.RE\n";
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
  for (const ManSectionInfo& section : app.manSections) {
    out += ".SH " + macroArg(escape(upper(section.title))) + "\n";
    for (const ManSectionInfo::Entry& entry : section.entries) {
      if (entry.example) {
        out += exampleText(entry.text);
        continue;
      }
      if (entry.tag.empty()) {
        out += ".PP\n";
      } else {
        out += ".TP\n\\fB" + escape(entry.tag) + "\\fR\n";
      }
      out += escape(entry.text) + "\n";
    }
  }
  return out;
}

}  // namespace flags
