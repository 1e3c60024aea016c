#include "platform/testsupport/shards.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlane::testsupport {

namespace {

// GoogleTest reads the shard variables when it filters the cases, before the program starts.
class shardVariablesOut final : public testing::EmptyTestEventListener {
  void OnTestProgramStart(const testing::UnitTest&) override {
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
  }
};

}  // namespace

void KeepShardsFromChildren() { testing::UnitTest::GetInstance()->listeners().Append(new shardVariablesOut); }

}  // namespace vorlane::testsupport
