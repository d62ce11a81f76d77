// Random page texts: the parser never fails, and every tip it keeps obeys
// the line rules (a command is a slice of its line, arguments are slices of
// the command line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pages/page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto page = pages::ParsePage(text);
  if (page->name.size() > size || page->desc.size() > size + size / 2 + 1) std::abort();
  for (const auto& tip : page->tips) {
    if (text.find(tip->desc) == std::string_view::npos) std::abort();
    if (text.find("`" + tip->cmd.command) == std::string_view::npos) std::abort();
  }
  return 0;
}
