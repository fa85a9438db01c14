// After the machine wakes from sleep or its addresses change: a check that was open on the
// old network ends failed and is retried, and every mailbox not suspended is checked within a
// few seconds, one a second or, with many mailboxes, a few a second; "Only check while
// connected" waits for the same signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/socket_startup.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_host.h"

#ifndef _WIN32
#include "standin/recorder.h"
#endif

namespace {

class NetworkChange : public zAppFixture {
 protected:
  // The window is told what Windows tells it on each change of the power state.
  void powerBroadcast(WPARAM event) { mWindow->sendMessage(WM_POWERBROADCAST, event, 0); }
  // The one-second timer's tick with the clock one second on.
  void secondPasses() {
    ++sNow;
    timerTicks(1);
  }
};

// A server that greets and then says nothing more until the client goes.
zScriptedServer::Script silentAfterGreeting() {
  return [](zServerSide& side) {
    side.send("+OK ready\r\n");
    side.drain();
  };
}

}  // namespace

TEST_F(NetworkChange, ResumeEndsTheOpenCheckAndChecksEveryMailboxOneASecond) {
  zScriptedServer server(silentAfterGreeting());
  zMailServer* open = mailboxOn("anna", server.mPort);
  zMailServer* waiting = mailboxOn("bob", server.mPort);
  zMailServer* suspended = mailboxOn("carl", server.mPort);
  suspended->setSuspended(1);
  open->mNextCheckTime = sNow - 1;
  timerTicks(1);
  ASSERT_EQ(open->mCheckState, CHECK_RUNNING);
  ASSERT_TRUE(pumpUntil([&] { return server.received().find("CAPA\r\n") != std::string::npos; }));

  powerBroadcast(PBT_APMRESUMEAUTOMATIC);
  EXPECT_EQ(open->mCheckState, CHECK_ENDED);
  EXPECT_FALSE(open->mLastCheckOk);
  EXPECT_STREQ(open->getStatusText(), "Connection Closed");
  EXPECT_FALSE(open->mFlags & MAILBOX_SUSPENDED) << "retried, not waiting for the user";
  EXPECT_EQ(suspended->mNextCheckTime, sNow + 900) << "a suspended mailbox waits";

  // Each mailbox starts its check in a second of its own, within a few seconds.
  int startedAt[2] = {0, 0};
  zMailServer* mailboxes[2] = {open, waiting};
  for (int second = 1; second <= 5; ++second) {
    secondPasses();
    for (int i = 0; i < 2; ++i)
      if (startedAt[i] == 0 && mailboxes[i]->mCheckState == CHECK_RUNNING) startedAt[i] = second;
  }
  EXPECT_GT(startedAt[0], 0);
  EXPECT_GT(startedAt[1], 0);
  EXPECT_NE(startedAt[0], startedAt[1]);
  EXPECT_EQ(suspended->mCheckState, CHECK_IDLE);
  // The server serves one connection at a time: a second one means the first was closed.
  EXPECT_TRUE(pumpUntil([&] { return server.connections() >= 2; })) << "the old connection closed, a new one made";
}

// Twenty mailboxes are all checked within the five seconds after the first, a few in each
// second and never more than a fifth of them in one.
TEST_F(NetworkChange, ResumeWithManyMailboxesChecksThemAllWithinSeconds) {
  const int kMailboxes = 20;
  const int kMostInOneSecond = (kMailboxes + 4) / 5;
  uint16_t closedPort = testhost::freePort();
  std::vector<zMailServer*> mailboxes;
  for (int i = 0; i < kMailboxes; ++i) mailboxes.push_back(mailboxOn(("user" + std::to_string(i)).c_str(), closedPort));
  powerBroadcast(PBT_APMRESUMESUSPEND);

  std::vector<int> startedAt(kMailboxes, 0);
  const int kLastSecond = static_cast<int>(NETWORK_CHANGE_FIRST_CHECK_SECONDS) + 5;
  for (int second = 1; second <= kLastSecond; ++second) {
    secondPasses();
    int started = 0;
    for (int i = 0; i < kMailboxes; ++i)
      if (startedAt[i] == 0 && mailboxes[i]->mCheckState != CHECK_IDLE) {
        startedAt[i] = second;
        ++started;
      }
    EXPECT_LE(started, kMostInOneSecond) << "second " << second;
  }
  for (int i = 0; i < kMailboxes; ++i) EXPECT_GT(startedAt[i], 0) << "mailbox " << i << " not checked within seconds";
}

TEST_F(NetworkChange, OnlyTheResumeEventsCheckAgain) {
  struct Case {
    WPARAM event;
    bool checksSoon;
  };
  const Case cases[] = {{PBT_APMRESUMEAUTOMATIC, true},
                        {PBT_APMRESUMESUSPEND, true},
                        {PBT_APMSUSPEND, false},
                        {PBT_APMPOWERSTATUSCHANGE, false}};
  zMailServer* mailbox = addMailbox("anna", "mail.example");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    mailbox->mNextCheckTime = sNow + 900;
    powerBroadcast(c.event);
    if (c.checksSoon)
      EXPECT_EQ(mailbox->mNextCheckTime, sNow + NETWORK_CHANGE_FIRST_CHECK_SECONDS);
    else
      EXPECT_EQ(mailbox->mNextCheckTime, sNow + 900);
  }
}

#ifndef _WIN32
namespace {
uint32_t sLocalAddress = 0;
uint32_t localAddress(char* buffer, int) {
  buffer[0] = '\0';
  return sLocalAddress;
}
const uint32_t kLoopbackOnly = 0x0100007F;  // 127.0.0.1 as it lies in memory
const uint32_t kOnANetwork = 0x0A02000A;    // 10.0.2.10
}  // namespace

TEST_F(NetworkChange, AnAddressChangeChecksEveryMailboxSoonAndAgainAtTheNext) {
  zMailServer* first = addMailbox("anna", "mail.example");
  zMailServer* second = addMailbox("bob", "mail.example");
  timerTicks(1);
  EXPECT_EQ(first->mNextCheckTime, sNow + 900) << "nothing changed yet";

  // The program's request is the one pending: it was asked for when the program started.
  EXPECT_EQ(standin::changeNetworkAddresses(), 1);
  timerTicks(1);
  EXPECT_EQ(first->mNextCheckTime, sNow + NETWORK_CHANGE_FIRST_CHECK_SECONDS);
  EXPECT_EQ(second->mNextCheckTime, sNow + NETWORK_CHANGE_FIRST_CHECK_SECONDS + 1);

  // The program asked for the next change at once; the one told is not told twice.
  first->mNextCheckTime = sNow + 900;
  timerTicks(1);
  EXPECT_EQ(first->mNextCheckTime, sNow + 900);
  EXPECT_EQ(standin::changeNetworkAddresses(), 1);
  timerTicks(1);
  EXPECT_EQ(first->mNextCheckTime, sNow + NETWORK_CHANGE_FIRST_CHECK_SECONDS);
}

TEST_F(NetworkChange, OnlyWhileConnectedChecksAsSoonAsTheNetworkComesBack) {
  controller()->mFlags |= BOC_ONLY_IF_CONNECTED;
  sLocalAddress = kLoopbackOnly;
  GLBLocalAddressLookup = localAddress;
  zMailServer* mailbox = addMailbox("anna", "mail.example");
  mailbox->mNextCheckTime = sNow - 1;
  timerTicks(1);
  EXPECT_EQ(mailbox->mCheckState, CHECK_IDLE) << "no network: no check";
  EXPECT_GT(mailbox->mNextCheckTime, sNow + 10);

  sLocalAddress = kOnANetwork;
  standin::changeNetworkAddresses();
  timerTicks(1);
  for (int i = 0; i <= static_cast<int>(NETWORK_CHANGE_FIRST_CHECK_SECONDS); ++i) secondPasses();
  EXPECT_EQ(mailbox->mCheckState, CHECK_RUNNING) << "checked within seconds of the network's return";
  GLBLocalAddressLookup = getLocalAddress;
}

// The program cancels its request when it ends, and the stand-in, as Windows, completes a
// cancelled request by signalling its event.
TEST(StandinNetworkChange, RequestsAreOverlappedAndEndByChangeOrCancel) {
  HANDLE request = nullptr;
  EXPECT_EQ(NotifyAddrChange(&request, nullptr), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(overlapped.hEvent, nullptr);
  ASSERT_EQ(NotifyAddrChange(&request, &overlapped), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CancelIPChangeNotify(&overlapped));
  EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(CancelIPChangeNotify(&overlapped)) << "no longer pending";
  EXPECT_EQ(standin::changeNetworkAddresses(), 0);
  CloseHandle(overlapped.hEvent);
}
#endif
