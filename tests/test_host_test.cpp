// The tests' own host services: starting a Unix command leaves the handles of this process alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/test_host.h"

namespace {

// Fills the stack below the caller with value, so that whatever a callee leaves uninitialised
// there reads as value; returns one of the slots, which keeps the filling from being dropped.
__attribute__((noinline)) testhost::Handle paintStack(testhost::Handle value) {
  volatile testhost::Handle area[8192];
  for (int i = 0; i < 8192; ++i) area[i] = value;
  return area[8191];
}

}  // namespace

// Under Wine 8 CreateProcess of a Unix program succeeds with the process and thread handles
// it returns taken from uninitialised stack memory: closing them closes whatever handle of
// this process has that value. Here the stack holds a listener's handle when the command starts.
TEST(TestHost, UnixCommandLeavesTheListenerOpen) {
  uint16_t port = 0;
  testhost::Handle listener = testhost::listenLoopback(&port);
  ASSERT_NE(listener, testhost::kNoHandle);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(paintStack(listener), listener);
    testhost::startUnixCommand("true");
  }
  testhost::Handle client = testhost::connectLoopback(port);
  ASSERT_NE(client, testhost::kNoHandle) << "the listener still listens";
  testhost::Handle accepted = testhost::acceptConnection(listener, 5000);
  EXPECT_NE(accepted, testhost::kNoHandle);
  EXPECT_TRUE(testhost::sendAll(client, "+OK\r\n", 5));
  char reply[8] = {};
  EXPECT_EQ(testhost::receiveSome(accepted, reply, sizeof reply, 5000), 5);
  EXPECT_STREQ(reply, "+OK\r\n");
  testhost::closeConnection(accepted);
  testhost::closeConnection(client);
  testhost::closeConnection(listener);
  EXPECT_NE(testhost::freePort(), 0) << "a new socket binds";
}
