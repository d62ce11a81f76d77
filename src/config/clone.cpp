#include "config/clone.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/paths.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "base/uniquefd.h"
#include "config/messages.h"
#include "config/settings.h"
#include "git/git.h"
#include "term/escapes.h"

namespace config {

namespace {

}  // namespace

std::string_view ProgressErase(std::FILE* out) {
  return isatty(::fileno(out)) == 1 ? term::kEraseLineEnd : std::string_view();
}

namespace {

constexpr auto kStaleAfter = std::chrono::hours(14 * 24);

// Temporary clones are named <prefix><pid>-XXXXXX beside RepoDir.
constexpr std::string_view kTempPrefix = ".vesk-clone-";

volatile std::sig_atomic_t stopSignal = 0;

// Fires every 20 ms once a termination signal has arrived, so that a
// blocking read that began after the signal is interrupted too.
timer_t interruptTimer{};
volatile std::sig_atomic_t interruptTimerArmed = 0;

extern "C" void onTerminationSignal(int sig) {
  stopSignal = sig;
  if (interruptTimerArmed != 0) {
    itimerspec every{};
    every.it_value.tv_nsec = 20'000'000;
    every.it_interval.tv_nsec = 20'000'000;
    timer_settime(interruptTimer, 0, &every, nullptr);
  }
}

extern "C" void onInterruptTimer(int) {}

// Catches the termination signals while a clone runs, without SA_RESTART so
// that a blocking network read returns at once and libgit2 gives up, and
// arms the interrupt timer for reads that begin after the signal. A signal
// ignored on entry (nohup, a background job) stays ignored; the previous
// handlers come back on the way out.
class SignalGuard {
 public:
  SignalGuard() : fatal_(onTerminationSignal, /*restartCalls=*/false) {
    struct sigaction tick {};
    tick.sa_handler = onInterruptTimer;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, &savedAlarm_);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &interruptTimer) == 0) interruptTimerArmed = 1;
  }
  ~SignalGuard() {
    if (interruptTimerArmed != 0) {
      interruptTimerArmed = 0;
      timer_delete(interruptTimer);
    }
    sigaction(SIGALRM, &savedAlarm_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  base::FatalSignals fatal_;
  struct sigaction savedAlarm_ {};
};

// Ends the process by sig with its default action, as if it had never been
// caught.
[[noreturn]] void dieBy(int sig) {
  if (interruptTimerArmed != 0) {
    interruptTimerArmed = 0;
    timer_delete(interruptTimer);
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  base::DieBy(sig);
}

// Removes path and everything below it; symbolic links are removed, never
// followed.
void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "could not <what> <path>: <reason>", the path shown safely.
base::Unexpected failedAt(std::string_view what, const std::string& path, int err) {
  return base::Fail("could not " + std::string(what) + " " + base::SafeText(path) + ": " +
                    base::SysMessage(err));
}

// Puts the complete clone at fresh in place of RepoDir. Any clone that was
// there is removed afterwards, as is a backup an earlier run left behind.
base::Status moveIntoPlace(const std::string& fresh) {
  const std::string& dir = RepoDir();
  const std::string backup = dir + ".old";
  if (!pathExists(dir)) {
    if (rename(fresh.c_str(), dir.c_str()) != 0) return failedAt("move the clone to", dir, errno);
  } else if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
    removeTree(fresh);  // now the previous clone
  } else if (errno == EINVAL || errno == ENOSYS) {
    // No atomic exchange on this file system: the previous clone waits at
    // the backup path for the moment of the swap.
    removeTree(backup);
    if (rename(dir.c_str(), backup.c_str()) != 0) return failedAt("move the old clone to", backup, errno);
    if (rename(fresh.c_str(), dir.c_str()) != 0) {
      const int err = errno;
      rename(backup.c_str(), dir.c_str());
      return failedAt("move the clone to", dir, err);
    }
  } else {
    return failedAt("move the clone to", dir, errno);
  }
  removeTree(backup);
  return {};
}

// Clones address into a temporary directory and puts it in place. A failure
// of the clone itself reads "could not clone <address>: <reason>"; one of
// the directories around it names the path that failed.
base::Status cloneIntoPlace(const std::string& address, std::FILE* out) {
  const auto made = MakeTempBeside();
  if (!made) return base::Fail(made.error());
  const std::string& temp = *made;

  base::Status cloned;
  {
    SignalGuard guard;
    const git::Options opts{out, ProgressErase(out), &stopSignal};
    cloned = git::Clone(address, temp, opts);
    if (!cloned) cloned = base::Fail(cloned.error().Wrap("could not clone " + WithoutCredentials(address) + ": "));
    if (stopSignal != 0) {
      removeTree(temp);
      dieBy(stopSignal);
    }
    if (cloned) cloned = moveIntoPlace(temp);
    if (!cloned) removeTree(temp);
  }
  // Checked once the usual handlers are back, so that a signal caught
  // while they were being restored is not lost.
  if (stopSignal != 0) dieBy(stopSignal);
  return cloned;
}

// A message as it may reach the terminal: credentials removed, and outside
// text (paths and names from the repository, libgit2's texts) with control
// characters shown as U+FFFD.
std::string shown(std::string_view message) { return base::SafeText(WithoutCredentialsIn(message)); }

// A relative path is made absolute, so that the clone's origin still
// names it from any working directory.
std::string absoluteIfPath(const std::string& address) {
  if (address.empty() || address.front() == '/' || address.find("://") != std::string::npos) {
    return address;
  }
  const auto colon = address.find(':');
  if (colon != std::string::npos && address.substr(0, colon).find('/') == std::string::npos) {
    return address;  // scp-like host:path
  }
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(address, ec);
  return ec ? address : absolute.lexically_normal().string();
}

}  // namespace

std::string DataDir() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

const std::string& RepoDir() {
  static const std::string dir = DataDir() + "/vesk";
  return dir;
}

std::string OwnPagesDir() {
  const auto folder = base::UserFolder("XDG_CONFIG_HOME", ".config");
  return folder ? *folder + "/pages" : std::string();
}

base::Result<bool> Staled() {
  const base::UniqueFd fd(open(RepoDir().c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::Fail(base::SysError(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return base::Fail(base::SysError(errno));
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - modified > kStaleAfter;
}

base::Result<std::string> Clear(std::FILE* out) {
  const std::string address = absoluteIfPath(CloneAddress());
  PrintLogo(out);
  base::Status cloned = cloneIntoPlace(address, out);
  if (!cloned) return base::Fail(shown(cloned.error().Message()));
  return "Successfully cloned into: " + RepoDir();
}

base::Result<std::string> PullSource(std::FILE* out) {
  const std::string& dir = RepoDir();
  auto repo = git::Repository::Open(dir);
  base::Result<std::string> workdir = repo ? repo->Workdir() : base::Fail(repo.error());
  if (!workdir) return base::Fail(shown("could not update " + dir + ": " + workdir.error().Message()));
  const git::Options opts{out, ProgressErase(out), nullptr};
  auto pulled = repo->Pull("origin", opts);
  if (!pulled) return base::Fail(base::Notice(shown(pulled.error().Message())));
  // The age test reads the directory's own time, which a pull that changes
  // files below it leaves alone.
  utimensat(AT_FDCWD, dir.c_str(), nullptr, 0);
  if (*pulled == git::PullOutcome::Updated) return "Successfully pulled into: " + dir;
  return std::string("No changes at vesk-pages repository.");
}

base::Result<std::string> MakeTempBeside() {
  const std::string parent = parentOf(RepoDir());
  if (auto made = base::MakeFolders(parent, 0777); !made) return base::Fail(made.error());
  std::string pattern = parent + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return failedAt("make the directory", pattern, errno);
  // mkdtemp makes it private; the pages get the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(pattern.c_str(), 0777 & ~mask);
  return pattern;
}

base::Status ReplaceRepoDir(const std::string& fresh) { return moveIntoPlace(fresh); }

void RemoveTree(const std::string& path) { removeTree(path); }

void RemoveLeftovers() {
  const std::string parent = parentOf(RepoDir());
  const base::DirStream d(opendir(parent.c_str()));
  if (!d) return;
  while (const dirent* entry = readdir(d.get())) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kTempPrefix)) continue;
    name.remove_prefix(kTempPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9) continue;
    pid_t pid = 0;
    bool digits = true;
    for (char c : name.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      else pid = pid * 10 + (c - '0');
    }
    if (!digits || (kill(pid, 0) == 0 || errno == EPERM)) continue;  // its owner still runs
    removeTree(parent + "/" + entry->d_name);
  }
  // Only ever a complete clone is renamed to the backup path.
  const std::string backup = RepoDir() + ".old";
  struct stat st {};
  if (!pathExists(RepoDir()) && lstat(backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    rename(backup.c_str(), RepoDir().c_str());
  }
}

}  // namespace config
