/*
 * Reads one rune and, when it is ESC with more input already buffered, takes two more runes and
 * switches on the last to choose the key code.
 */
#include "term/runereader.h"

#include "base/quote.h"

namespace term {

namespace {

constexpr std::int32_t kEsc = 27;

}  // namespace

base::Result<RuneSize> RuneReader::ReadRuneFrom(InputBuffer& in) {
  auto first = in.ReadRune();
  if (!first || first->Code != kEsc) return first;
  // Asked only once ESC has been taken: without this test a lone Escape would wait in the next
  // ReadRune for another key.
  if (in.Buffered() == 0) return RuneSize{kEsc, 1};

  auto second = in.ReadRune();
  if (!second) return second;
  if (second->Code != '[') {
    const char32_t runes[] = {U'\x1b', static_cast<char32_t>(second->Code)};
    return base::Fail("Unexpected Escape Sequence: " + base::QuoteRunes(runes));
  }

  auto third = in.ReadRune();
  if (!third) return third;
  switch (third->Code) {
    case 'A': return RuneSize{16, 1};
    case 'B': return RuneSize{14, 1};
    case 'C': return RuneSize{6, 1};
    case 'D': return RuneSize{2, 1};
    case 'H': return RuneSize{1, 1};
    case 'F': return RuneSize{17, 1};
    case '3':
      (void)in.Discard(1);
      return RuneSize{18, 1};
    default:
      (void)in.Discard(1);
      return RuneSize{0, 1};
  }
}

}  // namespace term
