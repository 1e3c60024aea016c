// bench_startup: runs `vorlane version` many times and reports the median and worst wall time and
// the largest peak resident memory of a run, against the bar: under 10 ms and 20 MB, whatever the
// number of carried modules (none is decompressed at start-up).

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

extern char** environ;

int main() {
  constexpr int kRuns = 50;
  std::vector<double> ms;
  long maxKB = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (int i = 0; i < kRuns; ++i) {
    char* argv[] = {const_cast<char*>(VORLANE_PROGRAM), const_cast<char*>("version"), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, VORLANE_PROGRAM, &actions, nullptr, argv, environ) != 0) {
      std::perror("spawn");
      return 1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "vorlane version failed\n");
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    maxKB = std::max(maxKB, usage.ru_maxrss);
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("vorlane version, %d runs: median %.2f ms, worst %.2f ms, peak RSS %.1f MB\n", kRuns, median, ms.back(),
              maxKB / 1024.0);
  std::printf("bar (10 ms, 20 MB): median time %.2f of the bar, peak RSS %.2f of the bar: %s\n", median / 10.0,
              maxKB / 1024.0 / 20.0, median < 10.0 && maxKB < 20 * 1024 ? "holds" : "MISSED");
  return 0;
}
