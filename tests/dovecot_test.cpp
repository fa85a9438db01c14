// Whole checks against Debian's Dovecot on loopback, through the record, the session and
// the platform's real sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/pop3_exec.h"
#include "net/socket_factory.h"
#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/test_host.h"

namespace {

// Runs whole POP3 checks against a live Dovecot that each test starts for itself, then compares
// the mailbox's status, counts, summaries and next check time with what the server held.
// startServer comes first in each test, because it fills in the server name, user, password and
// port; a test that needs a different value replaces it afterwards. Most tests then drive the
// check through runCheckToItsEnd, while the locked-mailbox test starts it and pumps by hand to see
// a state in the middle. Tests that look at the conversation turn the trace on before the check
// and read it back from twtrace.log.
class Dovecot : public zCheckFixture {
 protected:
  void startServer(int messages) {
    mServer.reset(new zDovecot(messages));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    GLBSocketFactory = createExecSocket;
    zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
    zMailServer::replaceText(&mMailbox->mpUserName, mServer->mUser);
    zMailServer::replaceText(&mMailbox->mpPassword, mServer->mPassword);
    // The record holds the port as a signed 16-bit number, so one above 32767 turns negative with
    // the same bits: 40000 becomes -25536.
    mMailbox->mPort = static_cast<int16_t>(mServer->mPort);
  }

  // The base fixture goes first, while the server is still running; the server is dropped last.
  void TearDown() override {
    zCheckFixture::TearDown();
    mServer.reset();
  }


  // Collects summary lines from index 0 until the mailbox returns null or an empty line. Each is
  // copied by its reported length, not up to a terminator.
  std::vector<std::string> summaries() {
    std::vector<std::string> lines;
    int32_t length = 0;
    for (int32_t i = 0;; ++i) {
      const char* line = mMailbox->getSummaryLine(i, &length);
      if (line == nullptr || length == 0) return lines;
      lines.emplace_back(line, length);
    }
  }

  std::unique_ptr<zDovecot> mServer;
};

}  // namespace

TEST_F(Dovecot, FirstCheckFindsEveryMessageThenOnlyWhatArrives) {
  startServer(5);
  GLBTraceEnabled = 1;
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mMessageCount, 5);
  EXPECT_EQ(mMailbox->mNewCount, 5);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  // Dovecot lists SASL PLAIN LOGIN and PIPELINING: AUTH PLAIN, no USER or PASS, pipelined TOPs.
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"CAPA", "AUTH PLAIN ****",
                                                      "STAT", "UIDL", "TOP 1 100", "TOP 2 100",
                                                      "TOP 3 100", "TOP 4 100", "TOP 5 100",
                                                      "QUIT"}));
  std::vector<std::string> lines = summaries();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], " From: Sender 5 <sender5@example.org>");
  EXPECT_EQ(lines[1], " Subject: Message 5");
  EXPECT_EQ(lines[9], " Subject: Message 1");
  std::string cache = readFile("uidl0001.tw");
  std::string trace = readFile("twtrace.log");
  EXPECT_NE(trace.find("<<+OK\r\n" + cache), std::string::npos)
      << "the cache holds exactly the listing Dovecot sent";
  // Five entries plus the line with a lone dot that ends a POP3 listing.
  EXPECT_EQ(std::count(cache.begin(), cache.end(), '\n'), 6);
  // Looked for in both forms: AUTH PLAIN sends the password in base64, which a search for the
  // plain text would miss.
  EXPECT_EQ(trace.find(mServer->mPassword), std::string::npos);
  EXPECT_EQ(trace.find("AHRlc3RlcgBzZWNyZXQ="), std::string::npos) << "nor the PLAIN response";
  ASSERT_EQ(controllerLog().notified.size(), 1u);

  // A fresh trace, so that sentCommands shows this check alone. Nothing was acknowledged, so the
  // count stays 5, yet the known messages are not fetched again with TOP.
  std::remove("twtrace.log");
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNewCount, 5);
  EXPECT_EQ(sentCommands(), (std::vector<std::string>{"CAPA", "AUTH PLAIN ****", "STAT", "UIDL", "QUIT"}));

  // Acknowledging clears the five counted so far; the two delivered next then give 2, not 7.
  mMailbox->acknowledge();
  ASSERT_TRUE(mServer->deliver(2)) << mServer->mFailure;
  std::remove("twtrace.log");
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mMessageCount, 7);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  std::vector<std::string> commands = sentCommands();
  // Skips CAPA, AUTH, STAT and UIDL; only the two arrivals are fetched.
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 4, commands.end()),
            (std::vector<std::string>{"TOP 6 100", "TOP 7 100", "QUIT"}));
  EXPECT_EQ(summaries()[0], " From: Sender 7 <sender7@example.org>");
}

TEST_F(Dovecot, WrongPasswordSuspendsTheMailbox) {
  startServer(1);
  zMailServer::replaceText(&mMailbox->mpPassword, "wrong");
  runCheckToItsEnd();
  // The refusal stays shown after the close, and the failed check waits the retry period.
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
  EXPECT_STREQ(mMailbox->getStatusText(), "Password or User incorrect");
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(mMailbox->mServerAddress, 0u);
}

// Dovecot refuses the password of a locked mailbox with the response code [IN-USE]: tried
// again after the retry period, never suspended.
TEST_F(Dovecot, LockedMailboxIsBusyNotSuspended) {
  startServer(1);
  GLBTraceEnabled = 1;
  // A first session logs in and holds the mailbox's lock.
  testhost::Handle holder = testhost::connectLoopback(mServer->mPort);
  ASSERT_NE(holder, testhost::kNoHandle);
  std::string login = std::string("USER ") + mServer->mUser + "\r\nPASS " + mServer->mPassword + "\r\n";
  testhost::sendAll(holder, login.data(), login.size());
  std::string replies;
  char block[512];
  // The reply may arrive in pieces, so they are gathered until the login is confirmed. Starting
  // the check earlier could let it take the lock first.
  while (replies.find("Logged in") == std::string::npos) {
    int n = testhost::receiveSome(holder, block, sizeof block, 5000);
    ASSERT_GT(n, 0);
    replies.append(block, static_cast<size_t>(n));
  }
  sNow += 1000;
  startCheck();
  // Waited for in two steps: the busy status must appear during the check and still be shown once
  // it has ended. The holder stays connected until then, so the lock cannot come free midway.
  ASSERT_TRUE(pumpUntil([&] { return mMailbox->mStatus == STATUS_MAILBOX_BUSY; }, 20000));
  EXPECT_STREQ(mMailbox->getStatusText(), "Mailbox probably busy");
  ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000));
  testhost::closeConnection(holder);
  EXPECT_STREQ(mMailbox->getStatusText(), "Mailbox probably busy");
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
  EXPECT_EQ(mMailbox->mServerAddress, 0u) << "a refused password forgets the address";
  EXPECT_NE(readFile("twtrace.log").find("<<-ERR [IN-USE] "), std::string::npos) << readFile("twtrace.log");
}

TEST_F(Dovecot, ServerNamedLocalhostIsLookedUp) {
  startServer(1);
  zMailServer::replaceText(&mMailbox->mpServerName, "localhost");
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNewCount, 1);
  EXPECT_EQ(mMailbox->mServerAddress, 0x0100007Fu) << "the looked-up address is kept";
}

// Dovecot listens on ::1 as well: a mailbox set to that address is checked over IPv6, and
// the address is not kept, since the settings keep an IPv4 address only.
TEST_F(Dovecot, ServerAtAnIPv6AddressIsChecked) {
  startServer(2);
  zMailServer::replaceText(&mMailbox->mpServerName, "::1");
  GLBTraceEnabled = 1;
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED) << readFile("twtrace.log");
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(mMailbox->mServerAddress, 0u);
}

TEST_F(Dovecot, ClosedPortFailsToConnect) {
  startServer(1);
  // Set after startServer, which would overwrite it. Dovecot is running, but the check goes to a
  // port where nothing listens.
  mMailbox->mPort = static_cast<int16_t>(testhost::freePort());
  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CONNECT_FAILED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
}
