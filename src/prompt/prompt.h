// The interactive list prompt.
#pragma once

#include <cstdint>

namespace prompt {

// Settings of the list prompt, filled from VESK_ variables.
struct Options {
  std::int64_t LineSize = 5;   // items in the visible window
  bool StartInSearch = false;  // start in search mode
  bool DisableColor = false;   // draw without colour
  bool VimKeys = true;         // h, j, k, l move outside search mode
};

}  // namespace prompt
