// Typed-ahead input passed from one reader of standard input to the next.
//
// Several readers take turns on standard input: the list prompt's key
// reader, the line editor of each argument, the confirmation question. A
// reader may take more bytes from the terminal than it uses (a fast typist
// or a paste puts Enter and the next keys into one read). Before it lets go
// of the terminal it hands those bytes over here; the next reader takes
// them first, before it reads the terminal, so no typed byte is lost.
//
// Protocol: a reader calls TakeHandedOver() once when it starts, reads those
// bytes before the terminal, and calls HandOver() with whatever it has not
// used when it ends. The next reader then starts with exactly those bytes.
// Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace term {

// Appends bytes to those kept for the next reader.
void HandOver(std::string_view bytes);

// Takes every byte kept for the next reader, in the order typed.
std::string TakeHandedOver();

}  // namespace term
