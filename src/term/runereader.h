// A code-point reader: bytes to numbers, one key per call, with the cursor
// and editing keys' sequences folded onto the control characters of the
// same movements:
//
//   ESC [ A  Up     16 (Ctrl-P)      ESC [ H  Home    1 (Ctrl-A)
//   ESC [ B  Down   14 (Ctrl-N)      ESC [ F  End    17 (Ctrl-Q)
//   ESC [ C  Right   6 (Ctrl-F)      ESC [ 3 ~ Delete 18 (Ctrl-R)
//   ESC [ D  Left    2 (Ctrl-B)      ESC [ x y (other) 0
//   ESC alone (nothing buffered behind it)  27, the Escape key
//
// A folded sequence is never examined beyond its third character: after
// ESC "[" "3" or ESC "[" and any other character exactly one more byte is
// dropped (waiting for it if need be), and the rest of a longer sequence
// arrives as ordinary characters. ESC followed by anything but "[" fails
// with "Unexpected Escape Sequence: ['\x1b' 'c']" after taking c.
//
// No screen reads keys this way: the list and the line editor take typed
// keys (term::Key) from the console's loop (term/console.h, term/keys.h).
// This reader is left for its tests.
#pragma once

#include "base/error.h"
#include "term/bufferedreader.h"

namespace term {

class RuneReader {
 public:
  // Reads keys from `in` (a console's input buffer), which must outlive
  // the reader.
  explicit RuneReader(InputBuffer& in) : in_(in) {}

  // The next key. Read errors pass unchanged.
  base::Result<RuneSize> ReadRune() { return ReadRuneFrom(in_); }

  // The same from a given buffer (tests and fuzzing).
  static base::Result<RuneSize> ReadRuneFrom(InputBuffer& in);

 private:
  InputBuffer& in_;
};

}  // namespace term
