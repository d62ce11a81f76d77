// Random commands through the splitter, and random names through the
// quoter: splitting never fails but on an unterminated quote; the words of
// a split command, each quoted and joined again, split into the same
// stages; a name quoted for any place splits back into the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "words/words.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto stages = words::Split(text);
  check(stages.has_value() == (words::QuotingAt(text, text.size()) == words::Quoting::None));
  if (stages) {
    std::string again;
    for (std::size_t i = 0; i < stages->size(); ++i) {
      if (i > 0) again += " | ";
      for (const std::string& w : (*stages)[i]) again += words::Quote(w) + " ";
    }
    const auto resplit = words::Split(again);
    check(resplit && *resplit == *stages);
  }

  const struct {
    words::Quoting where;
    const char* quote;
  } places[] = {{words::Quoting::None, ""}, {words::Quoting::Double, "\""}, {words::Quoting::Single, "'"}};
  for (const auto& place : places) {
    const std::string quoted = words::Quote(text, place.where);
    const std::string cmd = std::string("x ") + place.quote + quoted + place.quote + " y";
    const auto got = words::Split(cmd);
    check(got && got->size() == 1 && (*got)[0] == std::vector<std::string>{"x", std::string(text), "y"});
  }
  return 0;
}
