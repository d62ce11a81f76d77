/*
 * Asks the terminal driver for the window size with a single ioctl.
 */
#include "term/window.h"

#include <sys/ioctl.h>

namespace term {

std::optional<WindowSize> ReadWindowSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return WindowSize{ws.ws_col, ws.ws_row};
}

}  // namespace term
