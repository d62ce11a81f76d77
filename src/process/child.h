// Starting one child process and owning it until it has been waited for.
//
// Children are started with posix_spawn, stay in the caller's process group
// (so Ctrl-C at the terminal reaches them) and get an empty signal mask and
// the default disposition for the signals the caller names; other ignored
// signals (nohup's SIGHUP) stay ignored. Every descriptor made here is
// close-on-exec, and a child gets no descriptor but its three standard
// streams.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/uniquefd.h"

namespace process {

// A kernel pipe; both ends close-on-exec and above the standard streams, so
// attaching one end to a child's stream can never clobber another.
struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};
base::Result<Pipe> MakePipe();

// The descriptors a child's standard streams are attached to; in -1 is the
// null device. Descriptors are the caller's and stay open in the caller.
struct Stdio {
  int in = -1;
  int out = -1;
  int err = -1;
};

// The owner of one started child. Destruction of a child still held kills
// it (SIGKILL) and reaps it, so no child outlives its owner and none is left
// a zombie.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child();
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Held() const { return pid_ > 0; }

  // Waits for the child to end and returns its wait status (see waitpid);
  // the child is no longer held afterwards.
  base::Result<int> Wait();

 private:
  pid_t pid_ = -1;
};

// Starts the program at path with argv words (words[0] is its name), its
// streams attached as stdio says, the environment and working directory
// inherited, and the signals in defaults set to their default disposition.
// Failure: StartError(path, reason).
base::Result<Child> Spawn(const std::string& path, const std::vector<std::string>& words,
                          const Stdio& stdio, const sigset_t& defaults);

// Runs work in a process of its own (a copy of this one, made by fork) that
// nobody waits for, so that the caller can end at once; the work's process
// leaves the terminal's session (keys typed next are not for it) and its
// standard streams go to the null device (a reader of the caller's output
// sees it end with the caller), then it ends once the work returns. The
// work must take no lock another thread of the caller may hold. False when
// no process could be made: nothing has run.
bool RunAside(const std::function<void()>& work);

}  // namespace process
