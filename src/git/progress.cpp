/*
 * Formats reports of git transfers, checkouts and downloads as status lines and writes them to
 * out_. Transfer, Checkout and Download build the text and hand it to show, which decides from the
 * phase, the clock and eraseLineEnd_ whether to draw it. Message and Line write at once, but first
 * call End so that a half-drawn line is kept above them. Reset must come between operations, or a
 * phase that completed earlier stays silent the next time.
 */
#include "git/progress.h"

#include <fmt/format.h>

#include <utility>

#include "base/safetext.h"
#include "base/utf8.h"

namespace git {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Rounds down, so 199 of 200 gives 99, and 100 appears only when nothing is left. An empty total
// counts as done, which also avoids dividing by zero.
unsigned percent(std::size_t done, std::size_t total) {
  return total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
}

}  // namespace

// The unit is chosen before rounding: 1536 gives "1.50 KiB", while 1048575, one byte short of a
// MiB, gives "1024.00 KiB".
std::string FormatBytes(std::uint64_t bytes) {
  constexpr double kKiB = 1024.0;
  const auto b = static_cast<double>(bytes);
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  if (b < kKiB * kKiB) return fmt::format("{:.2f} KiB", b / kKiB);
  if (b < kKiB * kKiB * kKiB) return fmt::format("{:.2f} MiB", b / (kKiB * kKiB));
  return fmt::format("{:.2f} GiB", b / (kKiB * kKiB * kKiB));
}

Progress::Progress(std::FILE* out, std::string_view eraseLineEnd, Clock clock)
    : out_(out), eraseLineEnd_(eraseLineEnd), clock_(std::move(clock)) {}

std::string ServerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const bool control = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
      out += control ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    // A byte that starts no complete sequence here is "?" too: a lone
    // 0x9B is CSI to a terminal that takes 8-bit controls, and a lead byte
    // left at the end of one message would join the next one's 0x9B into
    // the C1 control U+009B.
    const base::Rune r = base::DecodeRune(text, i);
    if (!r.valid || (r.cp >= 0x80 && r.cp <= 0x9f) || base::IsBidiControl(r.cp)) {
      out += '?';  // a C1 control such as CSI, a bidirectional control, or a bad byte
    } else {
      out.append(text.substr(i, r.len));
    }
    // One "?" stands for all r.len bytes. The loop ends only because DecodeRune gives a length
    // above zero, for bad bytes too.
    i += r.len;
  }
  return out;
}

void Progress::Message(std::string_view text) {
  if (text.empty()) return;
  End();
  const std::string shown = ServerText(text);
  std::fwrite(shown.data(), 1, shown.size(), out_);
  std::fflush(out_);
}

void Progress::Transfer(std::size_t receivedObjects, std::size_t totalObjects,
                        std::uint64_t receivedBytes, std::size_t indexedDeltas,
                        std::size_t totalDeltas) {
  if (totalObjects == 0) return;
  const bool received = receivedObjects >= totalObjects;
  // Once Resolving has begun, finished receive counts must not switch the phase back. With 50/50
  // objects and 3/10 deltas, the first call completes the receiving line and opens the resolving
  // one; the next call draws only the latter.
  if (!received || phase_ == Phase::None || phase_ == Phase::Receiving) {
    const auto now = clock_();
    // phaseStart_ belongs to this phase only after show has entered it, so the first report has no
    // rate.
    const double seconds =
        phase_ == Phase::Receiving ? std::chrono::duration<double>(now - phaseStart_).count() : 0;
    std::string text = fmt::format("Receiving objects: {:3}% ({}/{}), {}", percent(receivedObjects, totalObjects),
                                   receivedObjects, totalObjects, FormatBytes(receivedBytes));
    if (seconds > 0) {
      text += " | " + FormatBytes(static_cast<std::uint64_t>(static_cast<double>(receivedBytes) / seconds)) + "/s";
    }
    show(Phase::Receiving, std::move(text), received);
  }
  if (received && totalDeltas > 0) {
    show(Phase::Resolving,
         fmt::format("Resolving deltas: {:3}% ({}/{})", percent(indexedDeltas, totalDeltas),
                     indexedDeltas, totalDeltas),
         indexedDeltas >= totalDeltas);
  }
}

void Progress::Checkout(std::size_t done, std::size_t total) {
  if (total == 0) return;
  show(Phase::CheckingOut,
       fmt::format("Checking out files: {:3}% ({}/{})", percent(done, total), done, total),
       done >= total);
}

// A total of 0 means the size is unknown: no percentage is shown and the phase never completes by
// itself.
void Progress::Download(std::string_view label, std::uint64_t received, std::uint64_t total) {
  const auto now = clock_();
  const double seconds =
      phase_ == Phase::Downloading ? std::chrono::duration<double>(now - phaseStart_).count() : 0;
  std::string text = fmt::format("Downloading {}: ", base::SafeText(label));
  if (total > 0) {
    text += fmt::format("{:3}% ({} of {})", received >= total ? 100u : static_cast<unsigned>(received * 100 / total),
                        FormatBytes(received), FormatBytes(total));
  } else {
    text += FormatBytes(received);
  }
  if (seconds > 0) {
    text += " | " + FormatBytes(static_cast<std::uint64_t>(static_cast<double>(received) / seconds)) + "/s";
  }
  show(Phase::Downloading, std::move(text), total > 0 && received >= total);
}

void Progress::Line(std::string_view text) {
  End();
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void Progress::End() {
  if (!open_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  open_ = false;
}

void Progress::Reset() {
  End();
  phase_ = Phase::None;
  complete_ = false;
}

void Progress::show(Phase phase, std::string text, bool complete) {
  const auto now = clock_();
  if (phase != phase_) {
    // Runs before the phase changes, so an unfinished line keeps its last state on screen.
    End();
    phase_ = phase;
    complete_ = false;
    phaseStart_ = now;
    // Backdated by one interval so that the first report of a phase passes the throttle below.
    lastDraw_ = now - kRedrawInterval;
  } else if (complete_) {
    return;  // shown complete already; later reports repeat it
  }
  complete_ = complete;
  if (complete) text += ", done.";
  // Without a terminal only the completed line of each phase is written.
  if (eraseLineEnd_.empty()) {
    if (complete) {
      text += '\n';
      std::fwrite(text.data(), 1, text.size(), out_);
      std::fflush(out_);
    }
    return;
  }
  // A completing report skips the throttle, or the final counts could be lost.
  if (!complete && now - lastDraw_ < kRedrawInterval) {
    return;
  }
  lastDraw_ = now;
  std::string line = "\r" + text + eraseLineEnd_;
  if (complete) line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
  open_ = !complete;
}

}  // namespace git
