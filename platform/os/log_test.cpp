#include "platform/os/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/strings.h"

namespace vorlane::os {
namespace {

class collecting final : public Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard lock(mu);
    writes.emplace_back(data);
    return nullptr;
  }
  std::mutex mu;
  std::vector<std::string> writes;
};

bool hasPrefix(std::string_view line) {
  // "2006/01/02 15:04:05 "
  constexpr std::string_view shape = "0000/00/00 00:00:00 ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !(line[i] >= '0' && line[i] <= '9') : line[i] != shape[i]) return false;
  }
  return true;
}

TEST(ProcessLog, WholePrefixedLinesFromManyThreads) {
  auto sink = std::make_shared<collecting>();
  auto previous = SetLogWriter(sink);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 50; ++i) Logf("thread %d line %d", t, i);
      });
    }
  }
  LogLine("already ended\n");
  SetLogWriter(previous);
  ASSERT_EQ(sink->writes.size(), 201u);
  for (const std::string& w : sink->writes) {
    EXPECT_TRUE(hasPrefix(w)) << w;
    EXPECT_EQ(w.find('\n'), w.size() - 1) << w;  // one line per write, one line feed
  }
  EXPECT_EQ(sink->writes.back().substr(20), "already ended\n");
}

}  // namespace
}  // namespace vorlane::os
