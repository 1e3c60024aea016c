// What a short run loads: the libraries only some commands need are opened when first used, so
// `vorlane version` never loads them (nor the dozens of libraries they bring).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/process.h"

namespace vorlane::shell {
namespace {

const std::string kStartupVorlane = VORLANE_BINARY_DIR "/cmd/vorlane";

TEST(ProgramStartUp, VersionLoadsNeitherTheHTTPNorTheArchiveLibraries) {
  // The dynamic loader names every file it maps, the program's own dependencies included.
  os::Command cmd{kStartupVorlane, {"version"}};
  cmd.Env = std::vector<std::string>{"LD_DEBUG=files", "PATH=/usr/bin:/bin"};
  auto r = os::Run(os::Background(), cmd);
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_NE(r->Stderr.find("file=libc.so.6"), std::string::npos) << "the loader's trace is missing:\n" << r->Stderr;
  for (const char* lib : {"file=libcurl", "file=libarchive", "file=libcpp-httplib"}) {
    EXPECT_EQ(r->Stderr.find(lib), std::string::npos) << lib << " loaded:\n" << r->Stderr;
  }
}

}  // namespace
}  // namespace vorlane::shell
