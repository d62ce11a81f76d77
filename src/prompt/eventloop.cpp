#include "prompt/eventloop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/poll.h"
#include "term/keys.h"

namespace prompt {

namespace {

void signalEvent(int fd) {
  const std::uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

void drainEvent(int fd) {
  std::uint64_t count = 0;
  ssize_t ignored = read(fd, &count, sizeof count);
  (void)ignored;
}

int millis(std::chrono::milliseconds d) { return static_cast<int>(d.count()); }

}  // namespace

EventLoop::EventLoop()
    : loopWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      keyWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void EventLoop::Stop() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;  // a second request while one is pending is the same one
  }
  cv_.notify_all();
  signalEvent(loopWake_.get());
  signalEvent(keyWake_.get());
}

bool EventLoop::QuitPending() {
  std::lock_guard lock(mu_);
  return quit_;
}

bool EventLoop::stopped(const std::stop_token& stop) {
  std::lock_guard lock(mu_);
  return stop.stop_requested() || quit_ || ended_;
}

EventLoop::Ready EventLoop::waitInput(int timeoutMs) {
  pollfd fds[] = {{keyWake_.get(), POLLIN, 0}, {in_->Fd(), POLLIN, 0}};
  const int r = base::PollRetry(fds, timeoutMs);
  // A failed poll is taken as input: the read that follows reports why.
  if (r < 0) return Ready::Input;
  if (fds[0].revents != 0) return Ready::Woken;
  return r == 0 ? Ready::Timeout : Ready::Input;
}

bool EventLoop::readReady(std::optional<base::Error>& err) {
  char chunk[4096];
  for (std::size_t taken = 0; taken < kMaxRead;) {
    auto n = in_->Read(chunk);
    if (!n) {
      // Bytes read before the failure are keys all the same.
      err = n.error();
      return false;
    }
    pending_.append(chunk, *n);
    taken += *n;
    if (*n < sizeof chunk) break;
    pollfd more{in_->Fd(), POLLIN, 0};
    if (base::PollRetry(std::span<pollfd>(&more, 1), 0) <= 0) break;
  }
  return true;
}

void EventLoop::ReadKeys(term::Reader& in, std::stop_token stop) {
  in_ = &in;
  std::stop_callback wake(stop, [this] { signalEvent(keyWake_.get()); });
  for (;;) {
    if (stopped(stop)) return;
    KeyBatch batch;
    const bool startInPaste = pendingInPaste_;
    decoder_.Decode(pending_, false, batch);
    if (batch.keys.empty()) {
      // Nothing complete to hand on: wait for the terminal.
      Ready ready;
      if (pending_.empty()) {
        if (waitInput(millis(kReadPause)) == Ready::Woken) return;
        ready = waitInput(-1);
      } else if (pending_ == "\x1b") {
        ready = waitInput(0);
      } else {
        ready = waitInput(millis(kSequenceWait));
      }
      if (ready == Ready::Woken) return;
      if (ready == Ready::Timeout) {
        decoder_.Decode(pending_, true, batch);
      } else if (!readReady(batch.err)) {
        decoder_.Decode(pending_, true, batch);
      } else {
        decoder_.Decode(pending_, false, batch);
      }
      // Only skipped sequences: nothing for the loop.
      if (batch.keys.empty() && !batch.err) {
        pendingInPaste_ = decoder_.InPaste();
        continue;
      }
    }
    pendingInPaste_ = decoder_.InPaste();
    const bool failed = batch.err.has_value();
    if (!Post(std::move(batch), stop)) {
      // Not the loop's: the bytes stay for the next reader.
      pending_.insert(0, batch.bytes);
      pendingInPaste_ = startInPaste;
      return;
    }
    if (failed) return;  // the loop ends with it
    // The next batch is read only once the loop has handled this one.
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return handled_ == posted_ || quit_ || ended_; })) return;
  }
}

bool EventLoop::Post(KeyBatch&& batch, std::stop_token stop) {
  {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return batches_.empty() || quit_ || ended_; })) return false;
    if (quit_ || ended_) return false;
    batches_.push_back(std::move(batch));
    ++posted_;
  }
  signalEvent(loopWake_.get());
  return true;
}

base::Status EventLoop::Loop(std::span<const Redraw> sources, const BatchHandler& handle,
                             const std::function<void()>& redraw) {
  std::vector<pollfd> fds{{loopWake_.get(), POLLIN, 0}};
  for (const Redraw& r : sources) fds.push_back({r.fd, POLLIN, 0});
  base::Status result;
  for (;;) {
    std::optional<KeyBatch> batch;
    {
      std::lock_guard lock(mu_);
      // A quit already posted comes before any queued batch.
      if (quit_) break;
      if (!batches_.empty()) {
        batch = std::move(batches_.front());
        batches_.pop_front();
      }
    }
    if (batch) {
      const Handled h = handle(*batch);
      bool quit;
      {
        std::lock_guard lock(mu_);
        ++handled_;
        quit = quit_;
        // The loop ends here: the keys it did not take go to the next reader.
        if (quit || !h.status || h.taken < batch->keys.size()) {
          unused_ = batch->HandOver(h.taken);
          unusedInPaste_ = h.taken > 0 && batch->keys[h.taken - 1].pasted;
        } else {
          lastInPaste_ = batch->endsInPaste;
        }
      }
      cv_.notify_all();
      if (!h.status) {
        result = h.status;
        break;
      }
      if (batch->err && !quit) {
        result = base::Fail(*batch->err);
        break;
      }
      continue;
    }
    for (pollfd& p : fds) p.revents = 0;
    if (base::PollRetry(fds) < 0) {
      result = base::Fail(base::SysError(errno));
      break;
    }
    bool draw = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (fds[i + 1].revents != 0 && sources[i].take()) draw = true;
    }
    if (draw) redraw();
    if (fds[0].revents != 0) drainEvent(loopWake_.get());
  }
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    // A batch queued behind a quit was read but not used.
    for (const KeyBatch& b : batches_) {
      if (unused_.empty()) unusedInPaste_ = lastInPaste_;
      unused_ += b.bytes;
    }
    batches_.clear();
  }
  cv_.notify_all();
  signalEvent(keyWake_.get());
  return result;
}

std::string EventLoop::TakeUnused() {
  // The bytes follow each other in input order; a paste among them is
  // dropped, also one that began before them.
  const bool inPaste = unused_.empty() ? pendingInPaste_ : unusedInPaste_;
  std::string bytes = std::move(unused_) + pending_;
  unused_.clear();
  pending_.clear();
  return term::WithoutPastes(bytes, inPaste);
}

}  // namespace prompt
