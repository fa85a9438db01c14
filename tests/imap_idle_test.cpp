// An IMAP mailbox whose server offers IDLE, against a scripted server: the session stays
// connected after its check, fetches and announces what the server tells of, begins IDLE
// again, ends it for the full check the interval asks, and fails as any check does when the
// server says BYE, closes or falls silent.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "core/imap_exec.h"
#include "core/mail_controller.h"
#include "core/mail_protocol.h"
#include "tests/support/check_fixture.h"

namespace {

const char kFetchItems[] = " (UID BODY.PEEK[HEADER] BODY.PEEK[TEXT]<0.8000>)\r\n";

class IMAPIdle : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    useImap();
  }

  // The record's tick ends the IDLE whose tag is given: DONE, its answer, LOGOUT, the close.
  void idleEndedByTheRecord(int tag) {
    ticks(1);
    EXPECT_EQ(socket()->takeSent(), "DONE\r\n");
    socket()->deliver("a" + std::to_string(tag) + " OK idle done\r\n");
    EXPECT_EQ(socket()->takeSent(), "a" + std::to_string(tag + 1) + " LOGOUT\r\n");
    socket()->deliver("* BYE bye\r\na" + std::to_string(tag + 1) + " OK out\r\n");
    socket()->peerClose();
    ticks(1);
  }

  static std::string fetched(uint32_t number, uint32_t uid, const std::string& subject) {
    std::string header = "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\n\r\n";
    return "* " + std::to_string(number) + " FETCH (UID " + std::to_string(uid) + " BODY[HEADER] {" +
           std::to_string(header.size()) + "}\r\n" + header + ")\r\n";
  }

  // The status of an idling mailbox whose server last spoke at the clock's time.
  static std::string waitingSinceNow() {
    std::time_t now = static_cast<std::time_t>(sNow);
    std::tm* local = std::localtime(&now);
    char text[64];
    std::snprintf(text, sizeof text, "Waiting for new mail (last contact %02d:%02d)", local->tm_hour, local->tm_min);
    return text;
  }

  // A first check of a folder holding UID 4, with the capabilities given; what the session
  // sent after the fetch's answer is returned.
  std::string firstCheck(const std::string& capabilities) {
    sNow += 1000;
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver("* OK ready\r\n");
    socket()->deliver("* CAPABILITY " + capabilities + "\r\na1 OK done\r\n");
    socket()->deliver("a2 OK logged in\r\n");
    socket()->deliver("* 1 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\na3 OK [READ-ONLY] examined\r\n");
    socket()->deliver("* SEARCH 4\r\na4 OK searched\r\n");
    socket()->takeSent();
    socket()->deliver(fetched(1, 4, "One") + "a5 OK fetched\r\n");
    return socket()->takeSent();
  }

  // The first check ended in IDLE, which the server took: the record waits for news.
  void idling() {
    ASSERT_EQ(firstCheck("IMAP4rev1 AUTH=PLAIN SASL-IR IDLE"), "a6 IDLE\r\n");
    mMailbox->tick(1);
    ASSERT_EQ(mMailbox->mCheckState, CHECK_IDLING);
    socket()->deliver("+ idling\r\n");
  }
};

}  // namespace

// The check ends well in IDLE; an EXISTS ends the IDLE, the new UID is searched and fetched,
// announced as at a check's end, and IDLE begins again. No second check starts meanwhile.
TEST_F(IMAPIdle, NewMailDuringIdleIsFetchedAnnouncedAndIdleBegunAgain) {
  ASSERT_NO_FATAL_FAILURE(idling());
  EXPECT_TRUE(mMailbox->mLastCheckOk);
  EXPECT_EQ(mMailbox->getStatusText(), waitingSinceNow());
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + static_cast<uint32_t>(mMailbox->mCheckInterval));
  EXPECT_EQ(controllerLog().notified.size(), 1u);
  zScriptedSocket* connection = socket();
  ticks(30);
  EXPECT_EQ(socket(), connection) << "no second check while idling";
  EXPECT_EQ(socket()->takeSent(), "");
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLING);

  controllerLog().finishSoon.clear();
  socket()->deliver("* 2 EXISTS\r\n");
  EXPECT_EQ(socket()->takeSent(), "DONE\r\n");
  socket()->deliver("a6 OK idle done\r\n");
  EXPECT_EQ(socket()->takeSent(), "a7 UID SEARCH ALL\r\n");
  socket()->deliver("* SEARCH 4 9\r\na7 OK searched\r\n");
  EXPECT_EQ(socket()->takeSent(), std::string("a8 UID FETCH 9") + kFetchItems);
  socket()->deliver(fetched(2, 9, "Two") + "a8 OK fetched\r\n");
  EXPECT_EQ(socket()->takeSent(), "a9 IDLE\r\n");
  socket()->deliver("+ idling\r\n");
  // Told as soon as the controller's loop comes round, not at the next tick.
  EXPECT_EQ(controllerLog().notified.size(), 1u) << "nothing told inside the session's answer";
  ASSERT_EQ(controllerLog().finishSoon, std::vector<zMailServer*>{mMailbox.get()});
  mMailbox->finishEndedCheck();
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLING);
  EXPECT_EQ(mMailbox->mMessageCount, 2);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(controllerLog().notified.size(), 2u) << "the new mail is announced";
  EXPECT_NE(summaryLines(mMailbox.get()).find("Subject: Two"), std::string::npos) << summaryLines(mMailbox.get());
  EXPECT_EQ(readFile("imap0001.tw"), "7 4,9\r\n");
  // The server's "still here" moves the time of the last contact on.
  sNow += 3600;
  socket()->deliver("* OK Still here\r\n");
  EXPECT_EQ(mMailbox->getStatusText(), waitingSinceNow());
}

// IDLE is ended and begun again every ten minutes; once the interval has passed the IDLE
// ends, the session logs out, and a full check follows at once.
TEST_F(IMAPIdle, IdleRenewedEveryTenMinutesAndEndedByTheInterval) {
  ASSERT_NO_FATAL_FAILURE(idling());
  ticks(IMAP_IDLE_REISSUE_TICKS - 1);
  EXPECT_EQ(socket()->takeSent(), "");
  ticks(1);
  EXPECT_EQ(socket()->takeSent(), "DONE\r\n");
  socket()->deliver("a6 OK idle done\r\n");
  EXPECT_EQ(socket()->takeSent(), "a7 IDLE\r\n");
  socket()->deliver("+ idling\r\n");
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLING);

  sNow += static_cast<uint32_t>(mMailbox->mCheckInterval) + 1;
  idleEndedByTheRecord(7);
  EXPECT_TRUE(mMailbox->mLastCheckOk);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
  sNow += 1;
  ticks(1);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING) << "the full check runs once the idle ends";
}

// While idling, a BYE, a close, a DONE never answered or a refused IDLE end the session as a
// failure retried after the retry period.
TEST_F(IMAPIdle, AnIdleThatEndsBadlyIsRetried) {
  struct Case {
    const char* what;
    const char* script;  // after IDLE's "+"
    bool close;          // the server closes after it
    int ticks;           // then, each second
    int16_t status;
  };
  const Case cases[] = {
      {"BYE", "* BYE shutting down\r\n", true, 0, STATUS_CLOSED},
      {"BYE without the close", "* BYE shutting down\r\n", false, REPLY_TICKS + 1, STATUS_CLOSED},
      {"a close", "", true, 0, STATUS_CLOSED},
      {"DONE never answered", "* 2 EXISTS\r\n", false, REPLY_TICKS + 1, STATUS_TIMED_OUT},
      {"a refused DONE", "* 2 EXISTS\r\na6 BAD no\r\n", true, 0, STATUS_CLOSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(idling());
    socket()->deliver(c.script);
    if (c.close) socket()->peerClose();
    for (int i = 0; i < c.ticks && mMailbox->mCheckState == CHECK_IDLING; ++i) ticks(1);
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mStatus, c.status) << mMailbox->getStatusText();
    EXPECT_FALSE(mMailbox->mLastCheckOk);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + RETRY_PERIOD_DEFAULT);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
    EXPECT_EQ(mMailbox->mpSession, nullptr);
    TearDown();
  }
  SetUp();
}

// A server without IDLE, and the command-line check, which never idles, log out as a polled
// check does; the next check comes after the interval.
TEST_F(IMAPIdle, WithoutIdleTheCheckLogsOut) {
  struct Case {
    const char* capabilities;
    bool mayIdle;
  };
  const Case cases[] = {{"IMAP4rev1 AUTH=PLAIN SASL-IR", true}, {"IMAP4rev1 AUTH=PLAIN SASL-IR IDLE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    SetUp();
    mMailbox->mMayIdle = c.mayIdle;
    EXPECT_EQ(firstCheck(c.capabilities), "a6 LOGOUT\r\n");
    socket()->deliver("* BYE bye\r\na6 OK out\r\n");
    socket()->peerClose();
    mMailbox->tick(1);
    EXPECT_TRUE(mMailbox->mLastCheckOk);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + static_cast<uint32_t>(mMailbox->mCheckInterval));
    TearDown();
  }
  SetUp();
}

// An idle ends, and the session logs out, when the user suspends the mailbox or all checks,
// or edits the mailbox's settings (which are then checked soon with a session of their own).
TEST_F(IMAPIdle, SuspendingOrEditingTheMailboxEndsTheIdle) {
  struct Case {
    const char* what;
    std::function<void(zMailServer*)> change;
    bool checkedAgain;  // a check starts once the edited settings are due
  };
  const Case cases[] = {
      {"suspended", [](zMailServer* mailbox) { mailbox->setSuspended(1); }, false},
      {"all suspended", [](zMailServer*) { GLBBoc->mFlags |= BOC_SUSPEND_ALL; }, false},
      {"edited", [](zMailServer* mailbox) { zMailServer::replaceText(&mailbox->mpPassword, "n3w"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(idling());
    c.change(mMailbox.get());
    idleEndedByTheRecord(6);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
    sNow += EDITED_RECHECK_SECONDS + 1;
    ticks(1);
    EXPECT_EQ(mMailbox->mCheckState, c.checkedAgain ? CHECK_RUNNING : CHECK_IDLE);
    TearDown();
  }
  SetUp();
}

// A new network ends an idling session as it ends a running check: the mailbox is checked
// again after the given delay, on a connection of the new network.
TEST_F(IMAPIdle, ANetworkChangeEndsTheIdle) {
  ASSERT_NO_FATAL_FAILURE(idling());
  mMailbox->recheckAfterNetworkChange(5);
  mMailbox->tick(1);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
  EXPECT_EQ(mMailbox->mpSession, nullptr);
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 5);
  EXPECT_EQ(mMailbox->mServerAddress, 0u);
}
