//
// Random terminal input through the line editor's key decoder and edit
// loop, with suggestions and a window size taken from the input too: the
// decoder always makes progress within the bytes it is given, the cursor
// stays on a character boundary inside the text, and every frame fits the
// window (or is the one-row "too small" frame) with the cursor inside it;
// keys fed with the completer call put off give the same line. With the
// top bit of the second byte set, the names are the line's choices
// instead and the first is its initial text: the menu then only ever holds
// choices that begin with the text; otherwise the first name is also the
// line's hint and its glued text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "lineedit/editor.h"
#include "lineedit/frame.h"
#include "term/keys.h"
#include "term/width.h"
#include "lineedit/screen.h"

namespace {

bool onBoundary(std::string_view text, std::size_t pos) {
  for (std::size_t at = 0; at < text.size(); at += base::DecodeRune(text, at).len) {
    if (at == pos) return true;
  }
  return pos == text.size();
}

void checkFrame(const lineedit::Frame& f, int width, int height, bool final) {
  if (f.rows.empty() || f.rows.size() != f.cols.size()) std::abort();
  if (!final && static_cast<int>(f.rows.size()) > height) std::abort();
  if (f.cursorRow < 0 || f.cursorRow >= static_cast<int>(f.rows.size())) std::abort();
  if (f.cursorCol < 0 || f.cursorCol >= width) std::abort();
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    if (f.cols[i] > width) std::abort();
    int w = 0;
    for (const term::Cell& c : f.rows[i]) {
      const auto cp = static_cast<char32_t>(c.ch);
      if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) std::abort();  // never drawn raw
      w += term::CharWidth(cp);
    }
    if (w != f.cols[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = data[0] % 40 + 1;
  const int height = data[1] % 12 + 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // Up to the first NUL: suggestion names separated by "\n"; after it, keys.
  const std::size_t nul = rest.find('\0');
  std::vector<lineedit::Suggestion> names;
  std::string_view keys = rest;
  if (nul != std::string_view::npos) {
    std::string_view list = rest.substr(0, nul);
    keys = rest.substr(nul + 1);
    while (!list.empty() && names.size() < 20) {
      const std::size_t nl = list.find('\n');
      names.push_back({std::string(list.substr(0, nl)), ""});
      list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
    }
  }
  lineedit::Settings s;
  s.prompt = "$ f\x1b -> ";
  s.color = (data[0] & 0x80) != 0;
  s.completer = [&names](std::string_view text, std::size_t cursor) {
    if (cursor > text.size()) std::abort();
    return names;
  };
  const bool choosing = (data[1] & 0x80) != 0;
  if (!choosing && !names.empty()) {
    // A line with a hint and glued text, the first name's.
    s.hint = names.front().text;
    s.gluedBefore = "x/";
    s.gluedBeforeOnce = "/";
    s.gluedAfter = names.front().text;
    s.gluedAfterOnce = ".t";
  }
  if (choosing) {
    for (const lineedit::Suggestion& n : names) s.choices.push_back(n.text);
    if (!names.empty()) s.initial = names.front().text;
  }
  lineedit::Editor ed(s);
  lineedit::Editor deferred(s);  // fed without a completer call after each key
  lineedit::Screen screen;
  std::string out;
  while (!keys.empty()) {
    const bool quiet = (keys.size() & 1) != 0;
    const term::Decoded d = term::DecodeKey(keys, quiet);
    if (!d.complete) {
      if (quiet) std::abort();  // quiet input always decides
      const term::Decoded q = term::DecodeKey(keys, true);
      if (!q.complete || q.used == 0 || q.used > keys.size()) std::abort();
      keys.remove_prefix(q.used);
      continue;
    }
    if (d.used == 0 || d.used > keys.size()) std::abort();
    keys.remove_prefix(d.used);
    const lineedit::Outcome o = ed.Feed(d.key);
    if (deferred.FeedDeferred(d.key) != o || deferred.Text() != ed.Text() ||
        deferred.Cursor() != ed.Cursor() || deferred.Selected() != ed.Selected()) {
      std::abort();
    }
    if (ed.Cursor() > ed.Text().size() || !onBoundary(ed.Text(), ed.Cursor())) std::abort();
    if (ed.Selected() < -1 || ed.Selected() >= static_cast<int>(ed.Suggestions().size())) std::abort();
    if (choosing && !s.choices.empty()) {
      for (const lineedit::Suggestion& g : ed.Suggestions()) {
        if (!g.text.starts_with(ed.Text()) && o == lineedit::Outcome::Editing) std::abort();
      }
    }
    const lineedit::Frame f = lineedit::Render(ed, width, height);
    checkFrame(f, width, height, false);
    out.clear();
    screen.Draw(f, out);
    if (o != lineedit::Outcome::Editing) break;
  }
  checkFrame(lineedit::Render(ed, width, height, true), width, height, true);
  return 0;
}
