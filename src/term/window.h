// The size of a terminal's window, read in one place.
#pragma once

#include <optional>

namespace term {

struct WindowSize {
  int columns = 0;
  int rows = 0;
};

// The window size of the terminal of fd (TIOCGWINSZ) as the terminal gives
// it (either may be 0: not known), or nothing when fd is no terminal.
std::optional<WindowSize> ReadWindowSize(int fd);

}  // namespace term
