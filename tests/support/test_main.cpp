// Entry point of the test program.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#endif

#include "platform/globals.h"

int main(int argc, char** argv) {
  GLBInstance = GetModuleHandleA(nullptr);
  testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
  // The stand-in's per-user key lives in a profile of the run's own, never in the home
  // directory; the programs the tests start inherit it as a user's processes share theirs.
  char profile[] = "/tmp/tarnwell-profile-XXXXXX";
  bool ownProfile = std::getenv("TARNWELL_STANDIN_PROFILE") == nullptr && mkdtemp(profile) != nullptr;
  if (ownProfile) setenv("TARNWELL_STANDIN_PROFILE", profile, 1);
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (ownProfile) std::filesystem::remove_all(profile, ignored);
  return result;
#else
  return RUN_ALL_TESTS();
#endif
}
