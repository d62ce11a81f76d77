// Random commands, rich in braces, backslashes and bars, through the
// segmenter: the pieces cover the command exactly and in order, text
// pieces are never empty and show their bytes with escaped braces
// unescaped, a placeholder is its braces around its name,
// their count stays bounded, the alternatives rebuild the name, the glued
// text is an end of a neighbour, reused storage gives the same pieces as
// fresh, and the key notation's reading does not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pages/keypress.h"
#include "pages/segment.h"

namespace {

// Bytes 0 to 5 stand for "{{", "}}", "\{\{", "\}\}", "[" and "|", so that
// random input is mostly the forms the segmenter acts on.
std::string expand(const std::uint8_t* data, std::size_t size) {
  static const char* const kForms[] = {"{{", "}}", "\\{\\{", "\\}\\}", "[", "|"};
  std::string cmd;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 6) {
      cmd += kForms[data[i]];
    } else {
      cmd += static_cast<char>(data[i]);
    }
  }
  return cmd;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cmd = expand(data, size);
  const std::vector<pages::Piece> pieces = pages::Segment(cmd);
  std::size_t at = 0;
  std::size_t placeholders = 0;
  bool lastWasText = false;
  for (const pages::Piece& p : pieces) {
    check(p.start == at && p.length > 0 && p.start + p.length <= cmd.size());
    const std::string_view raw = std::string_view(cmd).substr(p.start, p.length);
    if (p.placeholder) {
      ++placeholders;
      check(raw.starts_with("{{") && raw.ends_with("}}") && raw.size() >= 4);
      std::string name;
      pages::UnescapeBraces(raw.substr(2, raw.size() - 4), name);
      check(p.text == name);
      std::vector<std::string> alts;
      check(pages::PlaceholderForm(p.text, alts) == p.form && alts == p.alternatives);
      if (p.form != pages::Form::Free) {
        std::string joined;
        for (const std::string& a : p.alternatives) {
          check(!a.empty());
          joined += (joined.empty() ? "" : "|") + a;
        }
        // A last "..." says the list goes on and is no alternative.
        const std::string listed = p.form == pages::Form::Option ? "[" + joined + "]" : joined;
        const std::string goesOn =
            p.form == pages::Form::Option ? "[" + joined + "|...]" : joined + "|...";
        check(p.text == listed || p.text == goesOn);
      }
      lastWasText = false;
    } else {
      std::string shown;
      pages::UnescapeBraces(raw, shown);
      check(!lastWasText && p.text == shown);
      lastWasText = true;
    }
    at += p.length;
  }
  check(at == cmd.size() && placeholders <= pages::kMaxPlaceholders);

  // The text glued to a placeholder is a blank-free end of its neighbour.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!pieces[k].placeholder) continue;
    const std::string_view before = pages::GluedBefore(pieces, k);
    const std::string_view after = pages::GluedAfter(pieces, k);
    check(before.empty() || std::string_view(pieces[k - 1].text).ends_with(before));
    check(after.empty() || std::string_view(pieces[k + 1].text).starts_with(after));
    check(before.find(' ') == std::string_view::npos && after.find(' ') == std::string_view::npos);
  }
  (void)pages::IsKeyPress(cmd);

  std::vector<pages::Piece> reused;
  pages::Segment("{{a}} {{[b|c]}} d", reused);
  pages::Segment(cmd, reused);
  check(reused == pieces);
  return 0;
}
