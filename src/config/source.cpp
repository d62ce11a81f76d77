#include "config/source.h"

#include <cstdlib>

namespace config {

std::string DataDir() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

const std::string& RepoDir() {
  static const std::string dir = DataDir() + "/vesk";
  return dir;
}

}  // namespace config
