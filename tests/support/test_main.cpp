// Entry point of the test program.
#include <gtest/gtest.h>

#include "platform/globals.h"

int main(int argc, char** argv) {
  GLBInstance = GetModuleHandleA(nullptr);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
