// Progress of a clone, a pull or a download, as the user sees it.
//
// On a terminal one line is redrawn in place (at most ten times a second,
// and whenever a phase completes): objects received with bytes and rate,
// then deltas resolved, then files checked out; or a download's bytes, total
// and rate. Otherwise one plain line is
// written per phase when it completes, and nothing is redrawn. Server
// messages are passed through whole, with their own "\r" and "\n" but
// without other control characters; an open progress line is ended before
// anything else is written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace git {

// Byte counts as the git command line shows them: "512 bytes", "1.50 KiB",
// "3.25 MiB", "1.00 GiB".
std::string FormatBytes(std::uint64_t bytes);

// A server message as it may reach the terminal: the server is not trusted
// with the screen, so control characters other than tab, "\r" and "\n"
// (ESC included), the C1 controls, the bidirectional controls and every byte
// that starts no complete UTF-8 sequence in text become "?".
std::string ServerText(std::string_view text);

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Writes to out. eraseLineEnd, the sequence that clears a line from the
  // cursor to its end, selects redrawing; empty when out is no terminal.
  // clock is read for the rate and the redraw throttle.
  Progress(std::FILE* out, std::string_view eraseLineEnd,
           Clock clock = std::chrono::steady_clock::now);
  ~Progress() { End(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A chunk of the server's progress text, written as it arrived.
  void Message(std::string_view text);

  // Object transfer and delta resolution counts from the indexer.
  void Transfer(std::size_t receivedObjects, std::size_t totalObjects, std::uint64_t receivedBytes,
                std::size_t indexedDeltas, std::size_t totalDeltas);

  // Files checked out so far of total.
  void Checkout(std::size_t done, std::size_t total);

  // Bytes of the download named label received so far, of total (0 while
  // unknown); complete once total is known and reached. Call Reset before
  // the next download.
  void Download(std::string_view label, std::uint64_t received, std::uint64_t total);

  // A line of our own (ends an open progress line first).
  void Line(std::string_view text);

  // Ends an open progress line, so that the next output starts afresh. A
  // phase that did not complete is left as it was drawn.
  void End();

  // End, and forget the phase: the next report starts a new operation.
  void Reset();

 private:
  enum class Phase { None, Receiving, Resolving, CheckingOut, Downloading };

  void show(Phase phase, std::string text, bool complete);

  std::FILE* out_;
  std::string eraseLineEnd_;
  Clock clock_;
  Phase phase_ = Phase::None;
  bool open_ = false;      // a redrawn line is on screen without its "\n"
  bool complete_ = false;  // the current phase has been shown complete
  std::chrono::steady_clock::time_point phaseStart_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace git
