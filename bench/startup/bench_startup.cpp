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

namespace {

struct runs {
  std::vector<double> ms;  // sorted
  long maxKB = 0;
};

// Spawns program with its arguments n times, its output discarded.
bool spawnRuns(const char* program, const char* arg, int n, runs& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (int i = 0; i < n; ++i) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    out.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    out.maxKB = std::max(out.maxKB, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::sort(out.ms.begin(), out.ms.end());
  return true;
}

}  // namespace

int main() {
  constexpr int kRuns = 50;
  runs v, baseline;
  if (!spawnRuns(VORLANE_PROGRAM, "version", kRuns, v)) {
    std::fprintf(stderr, "vorlane version failed\n");
    return 1;
  }
  // What starting any process costs here, for scale.
  (void)spawnRuns("/bin/true", "version", kRuns, baseline);
  const std::vector<double>& ms = v.ms;
  const long maxKB = v.maxKB;
  const double median = ms[ms.size() / 2];
  if (!baseline.ms.empty()) {
    std::printf("/bin/true, %d runs: median %.2f ms (the cost of any process here)\n", kRuns,
                baseline.ms[baseline.ms.size() / 2]);
  }
  std::printf("vorlane version, %d runs: median %.2f ms, worst %.2f ms, peak RSS %.1f MB\n", kRuns, median, ms.back(),
              maxKB / 1024.0);
  std::printf("bar (10 ms, 20 MB): median time %.2f of the bar, peak RSS %.2f of the bar: %s\n", median / 10.0,
              maxKB / 1024.0 / 20.0, median < 10.0 && maxKB < 20 * 1024 ? "holds" : "MISSED");
  return 0;
}
