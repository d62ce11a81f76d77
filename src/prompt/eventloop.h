// The list prompt's two tasks: the key task, which reads the terminal and
// decodes keys (prompt/keys.h), and the loop on the prompt's own task,
// which hands each batch of keys that arrived together to the prompt and
// redraws on a window-size change.
//
// The key task posts one batch at a time and reads the next only once the
// loop has handled it, so no byte is read while a key is handled and, once
// a quit is pending, nothing more is read. Every wait of the key task (for
// input, for the rest of a sequence, for the loop) also wakes on Stop and
// on its stop token, so the task ends at once from any of them.
//
// Waits for input: while nothing is pending the task first pauses 10 ms
// (keys typed meanwhile arrive together), then waits for the terminal;
// bytes already taken from it are decoded without either wait. Then it
// takes everything the terminal has ready (up to kMaxRead) in one go. The
// rest of a sequence is awaited for at most kSequenceWait, after which the
// start is decided alone; a lone ESC with nothing ready behind it is the
// Escape key at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "base/uniquefd.h"
#include "prompt/keys.h"
#include "term/io.h"

namespace prompt {

inline constexpr auto kReadPause = std::chrono::milliseconds(10);
inline constexpr auto kSequenceWait = std::chrono::milliseconds(50);
inline constexpr std::size_t kMaxRead = 64 * 1024;

class EventLoop {
 public:
  // What the prompt made of a batch: how many of its keys it took (all of
  // them unless a quit came or a key failed) and the failure.
  struct Handled {
    std::size_t taken = 0;
    base::Status status;
  };
  using BatchHandler = std::function<Handled(const KeyBatch&)>;

  // A descriptor whose readiness asks for a redraw (a window-size signal,
  // a continue after a stop): take() drains it and says whether to redraw.
  struct Redraw {
    int fd = -1;
    std::function<bool()> take;
  };

  EventLoop();

  // Whether the wake-up descriptors could be made; without them neither
  // task could be woken. errno tells why not.
  bool ok() const { return loopWake_.valid() && keyWake_.valid(); }

  // Posts a quit request, from any thread; one already pending makes this
  // one a no-op. The key task stops reading.
  void Stop();
  bool QuitPending();

  // Bytes to decode before the terminal's, given before the key task runs.
  void Pend(std::string_view bytes) { pending_.append(bytes); }

  // The key task: reads keys from in (its descriptor is polled), decodes
  // and posts them, until its token or a quit stops it, the loop ends, or a
  // read fails (the failure is posted after the keys before it).
  void ReadKeys(term::Reader& in, std::stop_token stop);

  // Queues a batch for the loop, waiting while one is queued; false when
  // stopped or the loop ended first (the batch is left as it was).
  bool Post(KeyBatch&& batch, std::stop_token stop);

  // Runs until a quit request (no error) or an error: the handler's, a
  // read failure posted, or a failed wait. Each queued batch goes to
  // handle; a ready redraw source that asks for it calls redraw. A quit
  // already pending comes before any queued batch.
  base::Status Loop(std::span<const Redraw> sources, const BatchHandler& handle,
                    const std::function<void()>& redraw);

  // After the key task has ended: the bytes taken from the terminal and
  // not used, in input order (the keys of a batch after a quit, then what
  // was not decoded yet), for the next reader; pasted bytes are not handed
  // on.
  std::string TakeUnused();

 private:
  enum class Ready { Input, Timeout, Woken };
  // Waits up to timeout (-1: for ever) for input on in_ or a wake-up.
  Ready waitInput(int timeoutMs);
  // Reads what the terminal has ready into pending_; false on a failure,
  // kept in err.
  bool readReady(std::optional<base::Error>& err);
  bool stopped(const std::stop_token& stop);

  term::Reader* in_ = nullptr;  // the key task's input
  KeyDecoder decoder_;
  std::string pending_;  // read, not decoded yet (the key task's)
  bool pendingInPaste_ = false;  // ... and whether it begins inside a paste
  std::string unused_;   // the keys of a batch the loop did not take
  bool unusedInPaste_ = false;   // ... and whether they begin inside a paste
  bool lastInPaste_ = false;     // the last batch handled whole ended in a paste

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<KeyBatch> batches_;  // at most one
  bool quit_ = false;             // the quit queue: one request at most
  bool ended_ = false;            // the loop has ended
  std::uint64_t posted_ = 0;      // batches posted ...
  std::uint64_t handled_ = 0;     // ... and handled by the loop
  base::UniqueFd loopWake_;       // eventfd: a post or a quit for the loop
  base::UniqueFd keyWake_;        // eventfd: stop reading; stays set
};

}  // namespace prompt
