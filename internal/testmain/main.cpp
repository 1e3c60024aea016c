#include <gtest/gtest.h>

#include "internal/startup/startup.h"
#include "platform/testsupport/root.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vorlane::testsupport::EnterSourceRoot();
  vorlane::startup::Run();
  return RUN_ALL_TESTS();
}
