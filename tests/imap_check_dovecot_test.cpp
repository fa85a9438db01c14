// Whole IMAP checks against Debian's Dovecot on loopback, through the record, the session and
// the platform's real sockets: what a check announces, another folder, a new UIDVALIDITY,
// STARTTLS and implicit TLS, and no message marked seen on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/imap_exec.h"
#include "core/mail_protocol.h"
#include "net/socket_factory.h"
#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/test_host.h"

namespace {

class DovecotImapCheck : public zCheckFixture {
 protected:
  void startServer(int messages, const std::string& certificate = "") {
    zDovecotSetup setup;
    setup.messages = messages;
    setup.imap = true;
    setup.certificate = certificate;
    mServer.reset(new zDovecot(setup));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    GLBSocketFactory = createExecSocket;
    zMailServer::replaceText(&mMailbox->mpServerName, certificate.empty() ? "127.0.0.1" : "localhost");
    zMailServer::replaceText(&mMailbox->mpUserName, mServer->mUser);
    zMailServer::replaceText(&mMailbox->mpPassword, mServer->mPassword);
    mMailbox->mPort = static_cast<int16_t>(mServer->mImapPort);
    mMailbox->setProtocol(&IMAP_PROTOCOL);
    // These checks are polled, each to its LOGOUT; idling has tests of its own.
    mMailbox->mMayIdle = false;
    // Each server's mailbox starts without a state of an earlier one.
    mMailbox->deleteSeenIds();
    mMailbox->loadSeenIds();
  }

  void TearDown() override {
    zCheckFixture::TearDown();
    mServer.reset();
  }

  // What the server answers to commands (tagged b1, b2, ...) after a login of the test's own
  // connection, up to its LOGOUT's answer.
  std::string serverAnswer(const std::string& commands) {
    testhost::Handle connection = testhost::connectLoopback(mServer->mImapPort);
    if (connection == testhost::kNoHandle) return "(no connection)";
    std::string all = std::string("b0 LOGIN ") + mServer->mUser + " " + mServer->mPassword + "\r\n" + commands +
                      "b9 LOGOUT\r\n";
    testhost::sendAll(connection, all.data(), all.size());
    std::string answer;
    char buffer[4096];
    for (int n; answer.find("b9 OK") == std::string::npos &&
                (n = testhost::receiveSome(connection, buffer, sizeof buffer, 10000)) > 0;)
      answer.append(buffer, static_cast<size_t>(n));
    testhost::closeConnection(connection);
    return answer;
  }

  // The UIDs the server itself has marked seen in folder: "" for none.
  std::string seenOnTheServer(const std::string& folder = "INBOX") {
    std::string answer = serverAnswer("b1 EXAMINE " + folder + "\r\nb2 UID SEARCH SEEN\r\n");
    size_t at = answer.find("* SEARCH");
    if (at == std::string::npos) return "(no SEARCH answer) " + answer;
    size_t end = answer.find("\r\n", at);
    std::string uids = answer.substr(at + 8, end - at - 8);
    return uids.empty() ? "" : uids.substr(1);
  }

  static void nextSecond() {
    for (std::time_t start = std::time(nullptr); std::time(nullptr) == start;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::unique_ptr<zDovecot> mServer;
};

}  // namespace

// The first check announces every message, the next only what was delivered since; the
// messages stay unseen on the server after each.
TEST_F(DovecotImapCheck, FirstCheckFindsEveryMessageThenOnlyWhatArrives) {
  startServer(3);
  GLBTraceEnabled = 1;
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(mMailbox->mMessages.mCount, 3);
  EXPECT_NE(summaryLines(mMailbox.get()).find("Subject: "), std::string::npos) << summaryLines(mMailbox.get());
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  EXPECT_EQ(seenOnTheServer(), "");

  ASSERT_TRUE(mServer->deliver(2)) << mServer->mFailure;
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mMessageCount, 5);
  EXPECT_EQ(mMailbox->mNewCount, 5);
  std::vector<std::string> commands = sentCommands();
  EXPECT_EQ(commands.back(), "a6 LOGOUT");
  EXPECT_EQ(seenOnTheServer(), "") << "no check marks a message seen";

  runCheckToItsEnd();
  EXPECT_EQ(mMailbox->mNewCount, 5) << "nothing new, nothing announced";
  EXPECT_EQ(sentCommands().back(), "a5 LOGOUT") << "nothing fetched";
}

// A mailbox whose server offers IDLE stays connected after its check: a message delivered
// while it idles is fetched and announced at once, and the session idles again.
TEST_F(DovecotImapCheck, AMessageDeliveredWhileIdlingIsAnnounced) {
  startServer(2);
  mMailbox->mMayIdle = true;
  GLBTraceEnabled = 1;
  runCheckToItsEnd();
  ASSERT_EQ(mMailbox->mCheckState, CHECK_IDLING) << mMailbox->getStatusText();
  EXPECT_TRUE(mMailbox->mLastCheckOk);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(controllerLog().notified.size(), 1u);
  zIMAPExec* session = static_cast<zIMAPExec*>(mMailbox->mpSession);
  ASSERT_TRUE(pumpUntil([&] { return session->mState == IMAP_WAITING_FOR_MAIL; }, 10000));
  EXPECT_EQ(std::string(mMailbox->getStatusText()).rfind("Waiting for new mail (last contact ", 0), 0u)
      << mMailbox->getStatusText();

  ASSERT_TRUE(mServer->deliver(1)) << mServer->mFailure;
  auto delivered = std::chrono::steady_clock::now();
  // The limit only ends a test that waits in vain: the delay is reported, not asserted.
  ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000)) << mMailbox->getStatusText();
  auto announced = std::chrono::steady_clock::now();
  mMailbox->tick(1);
  RecordProperty("announced_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(announced - delivered).count()));
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLING);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  EXPECT_EQ(controllerLog().notified.size(), 2u);
  std::vector<std::string> commands = sentCommands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands.back().substr(commands.back().find(' ') + 1), "IDLE");
  EXPECT_EQ(seenOnTheServer(), "");
}

// A folder other than INBOX is checked as the settings name it; a new UIDVALIDITY takes what
// the folder holds as seen, and what arrives after it is announced.
TEST_F(DovecotImapCheck, AnotherFolderAndANewUidValidity) {
  startServer(1);
  ASSERT_TRUE(mServer->createFolder("Lists")) << mServer->mFailure;
  ASSERT_TRUE(mServer->deliver(2, "Lists")) << mServer->mFailure;
  zMailServer::replaceText(&mMailbox->mpFolder, "Lists");
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mMessageCount, 2);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  std::string before = readFile("imap0001.tw");

  ASSERT_TRUE(mServer->renewUidValidity("Lists")) << mServer->mFailure;
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mNewCount, 2) << "the renumbered messages are not announced again";
  EXPECT_NE(readFile("imap0001.tw"), before);

  // Dovecot may miss a file put into a Maildir within the same second as its last look at
  // it: the delivery comes in a second of its own.
  nextSecond();
  ASSERT_TRUE(mServer->deliver(1, "Lists")) << mServer->mFailure;
  nextSecond();
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  EXPECT_EQ(seenOnTheServer("Lists"), "");
}

// STARTTLS on IMAP's port and TLS from the first byte on its TLS port, with the tests' CA.
TEST_F(DovecotImapCheck, StartTlsAndImplicitTls) {
  for (int16_t security : {SECURITY_STLS, SECURITY_TLS}) {
    SCOPED_TRACE(securityName(security));
    SetUp();
    startServer(2, "good");
    GLBTraceEnabled = 1;
    mMailbox->mSecurity = security;
    if (security == SECURITY_TLS) mMailbox->mPort = static_cast<int16_t>(mServer->mImapsPort);
    runCheckToItsEnd();
    EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
    EXPECT_EQ(mMailbox->mNewCount, 2);
    std::vector<std::string> commands = sentCommands();
    ASSERT_GE(commands.size(), 2u);
    if (security == SECURITY_STLS) {
      EXPECT_EQ(commands[1], "a2 STARTTLS");
      EXPECT_EQ(commands[2], "a3 CAPABILITY");
    }
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        std::string(security == SECURITY_STLS ? "a4" : "a2") + " AUTHENTICATE PLAIN ****"),
              commands.end());
    TearDown();
  }
  SetUp();
}

// "Announce only unread messages": a message read elsewhere before the check is not announced.
TEST_F(DovecotImapCheck, OnlyUnreadMessagesAnnounced) {
  startServer(3);
  mMailbox->mUnreadOnly = true;
  std::string marked = serverAnswer("b1 SELECT INBOX\r\nb2 UID STORE 2 +FLAGS.SILENT (\\Seen)\r\n");
  ASSERT_NE(marked.find("b2 OK"), std::string::npos) << marked;
  ASSERT_EQ(seenOnTheServer(), "2");
  GLBTraceEnabled = 1;
  runCheckToItsEnd();
  EXPECT_TRUE(mMailbox->mLastCheckOk) << mMailbox->getStatusText();
  EXPECT_EQ(mMailbox->mNewCount, 2);
  std::vector<std::string> commands = sentCommands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "a4 UID SEARCH UNSEEN"), commands.end());
  EXPECT_EQ(seenOnTheServer(), "2") << "the flags stay as they were";
}
