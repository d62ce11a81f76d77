// Waiting in tests for a state another thread or process reaches.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testing_support {

// How much longer than usual a wait may last: VESK_TEST_TIMEOUT_SCALE (a
// number, default 1), larger for slow builds such as the sanitizers'.
inline double TimeoutScale() {
  const char* s = std::getenv("VESK_TEST_TIMEOUT_SCALE");
  const double scale = s != nullptr ? std::atof(s) : 0;
  return scale > 0 ? scale : 1;
}

// Polls until done() holds, for at most seconds times the timeout scale;
// returns whether it held.
template <class F>
bool WaitFor(F done, double seconds = 10) {
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * TimeoutScale());
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The state letter of one of this process's threads ('R' running, 'S'
// waiting in the kernel, ...), '?' when it cannot be read.
inline char ThreadState(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

}  // namespace testing_support
