// Whole-process start-up: `vesk -s tar` (static mode, the tips drawn to a
// terminal) against `cat` of the same page file, both spawned the same way
// with a pseudo-terminal as standard input and output, on warm caches.
// BM_VeskStaticGerman is `vesk -s tar` with LANG=de_DE.UTF-8, which shows
// examples/pages.de/common/tar.md: against BM_CatGerman of that file.
// `true` is timed the same way: the cost of spawning any process, to be
// subtracted from both. VESK_BENCH_BINARY names another vesk to time (an
// installed one) instead of the build tree's.
#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Setup {
  fs::path home;
  std::string page;
  std::string germanPage;
  std::vector<std::string> env;
  std::vector<std::string> germanEnv;

  Setup() {
    char tmpl[] = "/tmp/vesk-startup-XXXXXX";
    home = mkdtemp(tmpl);
    const fs::path repo = home / ".local/share/vesk";
    fs::create_directories(repo);
    fs::copy(fs::path(VESK_SOURCE_DIR) / "examples/pages", repo / "pages",
             fs::copy_options::recursive);
    fs::copy(fs::path(VESK_SOURCE_DIR) / "examples/pages.de", repo / "pages.de",
             fs::copy_options::recursive);
    page = (repo / "pages/common/tar.md").string();
    germanPage = (repo / "pages.de/common/tar.md").string();
    env = {"HOME=" + home.string(), "TERM=xterm-256color", "LANG=C.UTF-8",
           "PATH=/usr/bin:/bin"};
    germanEnv = env;
    germanEnv[2] = "LANG=de_DE.UTF-8";
  }
  ~Setup() { fs::remove_all(home); }
};

Setup& Env() {
  static Setup s;
  return s;
}

void Spawn(benchmark::State& state, std::vector<std::string> args,
           const std::vector<std::string>& environment) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("openpty failed");
    return;
  }
  // Keep the terminal's output drained so no run blocks on a full buffer.
  std::jthread drain([master](std::stop_token stop) {
    char buf[65536];
    pollfd p{master, POLLIN, 0};
    while (!stop.stop_requested()) {
      if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) break;
    }
  });
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  std::vector<std::string> env = environment;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, slave, 0);
  posix_spawn_file_actions_adddup2(&fa, slave, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("command failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  drain.request_stop();
  drain.join();
  close(slave);
  close(master);
}

std::string VeskBinary() {
  const char* other = std::getenv("VESK_BENCH_BINARY");
  return other != nullptr && *other != '\0' ? other : VESK_BINARY;
}

void BM_VeskStatic(benchmark::State& state) { Spawn(state, {VeskBinary(), "-s", "tar"}, Env().env); }
void BM_Cat(benchmark::State& state) { Spawn(state, {"/bin/cat", Env().page}, Env().env); }
void BM_VeskStaticGerman(benchmark::State& state) {
  Spawn(state, {VeskBinary(), "-s", "tar"}, Env().germanEnv);
}
// cat's own start-up depends on the locale it loads (C.UTF-8 here, none
// for a missing de_DE.UTF-8): it gets the same environment as for the
// English page.
void BM_CatGerman(benchmark::State& state) {
  Spawn(state, {"/bin/cat", Env().germanPage}, Env().env);
}
void BM_True(benchmark::State& state) { Spawn(state, {"/bin/true"}, Env().env); }

BENCHMARK(BM_VeskStatic)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Cat)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_VeskStaticGerman)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CatGerman)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_True)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
