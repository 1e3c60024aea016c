#pragma once

// Tests only: scratch directories for the compiled-module cache and its index files, and files of
// chosen sizes and times.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::wasm::testing {

class scratchDir {
 public:
  scratchDir() {
    auto d = os::MkdirTemp("", "vorlane-compile-*");
    if (!d) ADD_FAILURE() << d.error().Text();
    base = d.value_or("");
  }
  ~scratchDir() { (void)os::RemoveAll(base); }
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;

  std::string at(std::string_view rel) const { return os::filepath::Join({base, rel}); }

  // A file of size bytes (sparse: nothing is written) whose modification time is unixSeconds.
  void file(std::string_view rel, int64_t size, int64_t unixSeconds = 1'700'000'000) const {
    const std::string path = at(rel);
    EXPECT_FALSE(os::MkdirAll(os::filepath::Dir(path), 0755));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, size), 0) << path;
    const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    EXPECT_EQ(::futimens(fd, times), 0) << path;
    ::close(fd);
  }

  std::string base;
};

inline constexpr int64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;

}  // namespace vorlane::wasm::testing
