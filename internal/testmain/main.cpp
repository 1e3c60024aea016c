#include <gtest/gtest.h>

#include "internal/startup/startup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vorlane::startup::Run();
  return RUN_ALL_TESTS();
}
