// The test main of the platform layers: no system start-up runs.
#include <gtest/gtest.h>

#include "platform/testsupport/root.h"
#include "platform/testsupport/shards.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vorlane::testsupport::KeepShardsFromChildren();
  vorlane::testsupport::EnterSourceRoot();
  return RUN_ALL_TESTS();
}
