// vesk's process layer against running the same commands directly, as
// whole runs timed with a monotonic clock, the two kinds interleaved round
// by round so that a busy machine weighs on both alike.
//
//   process_bench compare [ROUNDS]
//     1. the pipeline `head -c 100000000 /dev/zero | cat | wc -c` through
//        app::RunCommand (split into its stages and run on the streams
//        given, as a confirmed command is), against the same pipeline under
//        `sh -c` with the shell's own start-up (`sh -c :`, timed in the
//        same rounds) taken off;
//     2. app::RunCommand on `echo hi`, against posix_spawnp of `echo hi`
//        and waitpid.
//     Output goes to /dev/null; medians are printed.
//   process_bench peak
//     the maximum resident set size (wait4) of `process_bench print N`
//     (below) for 100 MB and for nothing, and of `head -c 100000000
//     /dev/zero` run directly, each spawned from this small process (a
//     child's figure includes its parent's pages from before exec; wait4
//     of the process_bench child covers its own children too).
//   process_bench print BYTES
//     app::RunCommand on `head -c BYTES /dev/zero`, output to /dev/null.
//
// Driven by bench/process_bench.py, which reports the figures.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command.h"
#include "base/uniquefd.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* kPipeline = "head -c 100000000 /dev/zero | cat | wc -c";

int devNull() {
  static base::UniqueFd fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  return fd.get();
}

// Spawns argv with standard output and error to /dev/null and waits;
// returns the child's maximum resident set size in KiB.
long spawnAndWait(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, devNull(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, devNull(), STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()),
                   environ) != 0) {
    std::perror("posix_spawnp");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (status != 0) {
    std::fprintf(stderr, "%s failed: %#x\n", argv[0], status);
    std::exit(1);
  }
  return usage.ru_maxrss;
}

template <class F>
double micros(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void check(const base::Status& s) {
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().Message().c_str());
    std::exit(1);
  }
}

int compare(int rounds) {
  const app::Streams quiet{-1, devNull(), devNull()};
  std::vector<double> layerPipe, shPipe, shStart, layerEcho, directEcho;
  for (int i = 0; i < rounds; ++i) {
    layerPipe.push_back(micros([&] {
      check(app::RunCommand(kPipeline, false, quiet));
    }));
    shPipe.push_back(micros([&] { spawnAndWait({"sh", "-c", kPipeline}); }));
    shStart.push_back(micros([&] { spawnAndWait({"sh", "-c", ":"}); }));
    layerEcho.push_back(micros([&] { check(app::RunCommand("echo hi", false, quiet)); }));
    directEcho.push_back(micros([&] { spawnAndWait({"echo", "hi"}); }));
  }
  const double pipe = median(layerPipe);
  const double direct = median(shPipe) - median(shStart);
  std::printf("pipeline  %s\n", kPipeline);
  std::printf("  process layer      %10.0f us\n", pipe);
  std::printf("  sh -c              %10.0f us (sh -c : %0.0f us taken off)\n", direct,
              median(shStart));
  std::printf("  ratio              %10.3f\n", pipe / direct);
  std::printf("single    echo hi\n");
  std::printf("  RunCommand         %10.0f us\n", median(layerEcho));
  std::printf("  posix_spawnp+wait  %10.0f us\n", median(directEcho));
  std::printf("  ratio              %10.3f\n", median(layerEcho) / median(directEcho));
  std::printf("(medians of %d interleaved rounds)\n", rounds);
  return 0;
}

int peak(const char* self) {
  const long printing = spawnAndWait({self, "print", "100000000"});
  const long none = spawnAndWait({self, "print", "0"});
  const long direct = spawnAndWait({"head", "-c", "100000000", "/dev/zero"});
  std::printf("peak memory (maximum resident set size)\n");
  std::printf("  RunCommand, 100 MB output  %8ld KiB\n", printing);
  std::printf("  RunCommand, no output      %8ld KiB\n", none);
  std::printf("  head -c 100000000, direct  %8ld KiB\n", direct);
  std::printf("  ratio                      %8.3f\n", static_cast<double>(printing) / static_cast<double>(none));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "compare";
  if (mode == "compare") return compare(argc > 2 ? std::atoi(argv[2]) : 30);
  if (mode == "peak") return peak(argv[0]);
  if (mode == "print" && argc > 2) {
    const app::Streams quiet{-1, devNull(), devNull()};
    check(app::RunCommand(std::string("head -c ") + argv[2] + " /dev/zero", false, quiet));
    return 0;
  }
  std::fprintf(stderr, "usage: process_bench compare [ROUNDS] | peak | print BYTES\n");
  return 2;
}
