#include "process/child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "process/lookup.h"

extern char** environ;

namespace process {

namespace {

// fd moved to a number above 2 when it is one of the standard streams.
base::Result<base::UniqueFd> aboveStdio(base::UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  // Takes the lowest free number from 3 up and sets close-on-exec on the copy, which a plain dup
  // would leave off. A process started with a standard stream closed can get 0, 1 or 2 from pipe2.
  const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return base::Fail(base::SysError(errno));
  return base::UniqueFd(moved);
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

base::Result<Pipe> MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return base::Fail(base::SysError(errno));
  base::UniqueFd r(fds[0]);
  base::UniqueFd w(fds[1]);
  auto read = aboveStdio(std::move(r));
  if (!read) return base::Fail(read.error());
  auto write = aboveStdio(std::move(w));
  if (!write) return base::Fail(write.error());
  return Pipe{std::move(*read), std::move(*write)};
}

Child::~Child() {
  if (!Held()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // With 10 held here and 20 in o, the inner exchange empties o, the outer one stores 20 and
    // yields 10, and the temporary's destructor kills and reaps 10.
    Child gone(std::exchange(pid_, std::exchange(o.pid_, -1)));
  }
  return *this;
}

base::Result<int> Child::Wait() {
  if (!Held()) return base::Fail("no child to wait for");
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    pid_ = -1;
    return base::Fail(base::SysError(err));
  }
  pid_ = -1;
  return status;
}

base::Result<Child> Spawn(const std::string& path, const std::vector<std::string>& words,
                          const Stdio& stdio, const sigset_t& defaults) {
  SpawnSetup setup;
  sigset_t empty;
  sigemptyset(&empty);
  // RunPipeline starts programs while SIGTERM and SIGHUP are blocked, and a blocked mask survives
  // exec; without this the child would never receive them.
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The child performs these actions in the order added. Closing 3 and above must stay last, since
  // the descriptors copied from may lie there.
  if (stdio.in < 0) {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, stdio.in, STDIN_FILENO);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, stdio.out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, stdio.err, STDERR_FILENO);
  // Descriptors others opened without close-on-exec (or inherited) do not
  // reach the child either.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  // The pointers borrow from words, which outlives the call; the list must end in a null pointer.
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int err = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  // posix_spawn returns its error number instead of setting errno.
  if (err != 0) return base::Fail(StartError(path, err));
  return Child(pid);
}

bool RunAside(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid > 0) return true;
  (void)::setsid();
  if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) (void)::dup2(null, fd);
  } else {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) (void)::close(fd);
  }
  work();
  ::_exit(0);
}

}  // namespace process
