// bench_sourcecache: a tar.gz of 3 000 files in 120 directories (the shape of a large chart or
// module repository) is laid out into an empty tree, then laid out again over the intact tree
// (which reads and compares, writing nothing). GNU tar extracts the same archive into an empty
// directory (tar -xzf) and compares it with the extracted tree (tar -dzf). Best of five runs each;
// prints the times and the ratios of ours to tar's.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/sourcecache/sourcecache.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace {

using namespace vorlane;

constexpr int kFiles = 3000;
constexpr int kDirs = 120;
constexpr int kRuns = 5;

Bytes makeArchive() {
  std::string tarBytes;
  os::StringWriter out(tarBytes);
  archive::TarWriter tw(out);
  for (int d = 0; d < kDirs; d++) {
    (void)tw.WriteEntry({Sprintf("src/pkg%03d/", d), archive::TarType::kDirectory, 0755, ""}, std::string_view());
  }
  uint32_t seed = 12345;
  for (int i = 0; i < kFiles; i++) {
    seed = seed * 1103515245 + 12345;
    std::string body = Sprintf("// file %d\n", i);
    const size_t size = 200 + seed % 8000;
    while (body.size() < size) body += Sprintf("line %d of file %d: %x\n", static_cast<int>(body.size()), i, seed);
    (void)tw.WriteEntry({Sprintf("src/pkg%03d/file%04d.go", i % kDirs, i), archive::TarType::kRegular, 0644, ""}, body);
  }
  (void)tw.Close();
  auto gz = archive::Gzip(std::span(reinterpret_cast<const uint8_t*>(tarBytes.data()), tarBytes.size()));
  if (!gz) std::abort();
  return *gz;
}

double bestOf(const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e300;
  for (int r = 0; r < kRuns; r++) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void mustRun(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  startup::Run();
  auto dir = os::MkdirTemp("", "bench-sourcecache-*");
  if (!dir) return 1;
  const Bytes archive = makeArchive();
  const std::string tgz = *dir + "/source.tgz";
  if (os::WriteFile(tgz, std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()), 0644)) return 1;
  const std::string slot = *dir + "/slot";
  const std::string tree = sourcecache::ExtractedTree(slot, "sha256:bench");
  const std::string gnu = *dir + "/gnu";

  auto layOut = [&] {
    if (Error err = sourcecache::layOut(slot, tree, sourcecache::tarGzEntries(archive))) {
      std::fprintf(stderr, "lay-out: %s\n", err.Text().c_str());
      std::exit(1);
    }
  };
  const double fresh = bestOf([&] { (void)os::RemoveAll(slot); }, layOut);
  const double intact = bestOf([] {}, layOut);
  const double extract = bestOf([&] { (void)os::RemoveAll(gnu), (void)os::Mkdir(gnu, 0755); },
                                [&] { mustRun("tar -xzf " + tgz + " -C " + gnu); });
  // The archive's times are 0 and ours are the lay-out's, so tar reports each file's time as
  // differing (status 1) after comparing its bytes; only trouble (status 2) fails.
  const double compare = bestOf([] {}, [&] { mustRun("tar -dzf " + tgz + " -C " + tree + " >/dev/null; test $? -le 1"); });

  std::printf("archive: %d files in %d directories, %zu bytes compressed\n", kFiles, kDirs, archive.size());
  std::printf("lay-out into an empty tree  %8.2f ms   tar -xzf %8.2f ms   ratio %.2f\n", fresh * 1e3, extract * 1e3,
              fresh / extract);
  std::printf("lay-out over the intact tree %7.2f ms   tar -dzf %8.2f ms   ratio %.2f\n", intact * 1e3, compare * 1e3,
              intact / compare);
  std::printf("intact lay-out to tar -xzf: ratio %.2f\n", intact / extract);
  (void)os::RemoveAll(*dir);
  return 0;
}
