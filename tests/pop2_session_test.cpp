// POP2 checks over a scripted connection: HELO, the count, QUIT, and every failure.
#include <gtest/gtest.h>

#include <string>

#include "core/pop2_exec.h"
#include "tests/support/check_fixture.h"

namespace {

// Starts each test with the mailbox connected and the greeting not yet delivered. SetUp is split
// in two so that a test can run setUpRecord, change the mailbox and only then call startConnected.
class Pop2Check : public zCheckFixture {
 protected:
  void SetUp() override {
    setUpRecord();
    startConnected();
  }

  // A record whose check has not started: its settings may still be changed for the check.
  void setUpRecord() {
    zCheckFixture::SetUp();
    mMailbox->mPort = POP2_PORT;
    mMailbox->mpProtocol = &POP2_PROTOCOL;
  }

  // Answers the name lookup and then the connect, in the order the session waits for them. The
  // mailbox is then at STATUS_CONNECTED, and HELO goes out only after a "+" greeting.
  void startConnected() {
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
  }
};

}  // namespace

TEST_F(Pop2Check, SuccessfulCheck) {
  EXPECT_EQ(mMailbox->mStatus, STATUS_CONNECTED);
  socket()->deliver("+ POP2 server ready\r\n");
  EXPECT_EQ(socket()->takeSent(), "HELO bob s3cret\r\n");
  EXPECT_EQ(static_cast<zPOP2Exec*>(mMailbox->mpSession)->mState, POP2_HELO_SENT);
  // The count is the login's answer: this one line sets mMessageCount, moves the status to logged
  // in and sends QUIT without further input.
  socket()->deliver("#3\r\n");
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_IN);
  EXPECT_EQ(static_cast<zPOP2Exec*>(mMailbox->mpSession)->mState, POP2_QUIT_SENT);
  socket()->deliver("+ bye\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_OUT);
  EXPECT_EQ(static_cast<zPOP2Exec*>(mMailbox->mpSession)->mState, POP2_DONE);
  socket()->peerClose();
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
  // QUIT was answered before the close, so the next check is 900 seconds away, not the 60 of a
  // retry.
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  EXPECT_EQ(mMailbox->mNewCount, 0);
  mMailbox->tick(1);
  EXPECT_TRUE(controllerLog().notified.empty()) << "a POP2 check finds no new mail";
}

TEST_F(Pop2Check, HeloReplies) {
  struct Case {
    const char* reply;
    int16_t status;
    int16_t state;
    int32_t count;
    bool suspended;
    uint32_t waitAfterClose;  // closed before the reply to QUIT: the retry period
  };
  // A bare "#" is a login with a count of 0, and "#12 messages" counts 12, the text after the
  // digits being ignored. Only "-" suspends the mailbox; "?" leaves status and state as they were
  // after HELO, though QUIT is still sent.
  const Case cases[] = {
      {"#\r\n", STATUS_LOGGED_IN, POP2_QUIT_SENT, 0, false, 60},
      {"#12 messages\r\n", STATUS_LOGGED_IN, POP2_QUIT_SENT, 12, false, 60},
      {"- bad password\r\n", STATUS_LOGIN_FAILED, POP2_IDLE, 0, true, 60},
      {"? what\r\n", STATUS_CONNECTED, POP2_HELO_SENT, 0, false, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    SetUp();
    socket()->deliver("+ ready\r\n");
    // Takes HELO out of the sent text, so that the next takeSent holds QUIT alone.
    socket()->takeSent();
    socket()->deliver(c.reply);
    EXPECT_EQ(socket()->takeSent(), "QUIT\r\n") << "QUIT goes first, whatever the reply";
    EXPECT_EQ(mMailbox->mStatus, c.status);
    EXPECT_EQ(static_cast<zPOP2Exec*>(mMailbox->mpSession)->mState, c.state);
    EXPECT_EQ(mMailbox->mMessageCount, c.count);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.suspended);
    // Only the "-" case gets here. Its QUIT is answered, yet the wait below is still 60.
    if (c.state == POP2_IDLE) {
      socket()->deliver("+ bye\r\n");
      EXPECT_EQ(mMailbox->mStatus, c.status) << "the reply to QUIT is ignored";
    }
    socket()->peerClose();
    // A refused login stays shown: the close does not hide why the mailbox is suspended.
    EXPECT_EQ(mMailbox->mStatus, c.suspended ? STATUS_LOGIN_FAILED : STATUS_CLOSED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + c.waitAfterClose);
    TearDown();
  }
  // The loop tore down its last fixture, and gtest runs TearDown once more after the body.
  SetUp();
}

// A "-" greeting comes before any login, so no HELO is sent and the mailbox is not suspended. The
// answered QUIT then counts as a normal end, with the 900 second wait.
TEST_F(Pop2Check, RefusedGreetingQuitsWithoutAStatusOfItsOwn) {
  socket()->deliver("- no\r\n");
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_CONNECTED);
  EXPECT_EQ(static_cast<zPOP2Exec*>(mMailbox->mpSession)->mState, POP2_QUIT_SENT);
  socket()->deliver("+ bye\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_OUT);
  socket()->peerClose();
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
}

TEST_F(Pop2Check, TimeLimitAfterQuit) {
  socket()->deliver("+ ready\r\n");
  socket()->deliver("#1\r\n");
  socket()->deliver("+ bye\r\n");
  // The server never closes after its reply to QUIT. The status holds through 40 ticks and turns
  // to timed out on the 41st.
  ticks(40);
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_OUT);
  ticks(1);
  EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900) << "QUIT was answered";
  EXPECT_EQ(mMailbox->mServerAddress, 0u);
}

TEST_F(Pop2Check, TraceShowsHeloWithTheUserNameAlone) {
  GLBTraceEnabled = 1;
  socket()->deliver("+ ready\r\n");
  socket()->deliver("#1\r\n");
  // Each number is the length of the traced line with its CRLF, padded to three places: "+ ready"
  // is 7 + 2 = 9. HELO shows 10, for "HELO bob" without the password, not the 17 characters sent.
  EXPECT_EQ(readFile("twtrace.log"), "  9<<+ ready\r\n 10>>HELO bob\r\n  4<<#1\r\n  6>>QUIT\r\n");
  EXPECT_EQ(GLBTraceEnabled, 1);
}

// A user name or password holding a line end is never sent: HELO would carry a second
// command. The check ends as a refused login.
TEST_F(Pop2Check, ArgumentsWithLineEndsAreNeverSent) {
  for (const char* user : {"bob\r\nQUIT", "bob"}) {
    SCOPED_TRACE(user);
    // SetUp would start the check at once; the user name and password have to be in place before
    // startConnected.
    setUpRecord();
    zMailServer::replaceText(&mMailbox->mpUserName, user);
    // The second pass keeps a plain user name and puts a lone "\n" in the password, so both
    // arguments and both kinds of line end are covered.
    if (std::string(user) == "bob") zMailServer::replaceText(&mMailbox->mpPassword, "pw\nRETR 1");
    startConnected();
    socket()->deliver("+ POP2 server ready\r\n");
    EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
    EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
    EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    TearDown();
  }
  SetUp();
}

// POP2 cannot upgrade a connection to TLS: a mailbox that requires STLS quits instead of
// sending HELO, and says why.
TEST_F(Pop2Check, RequiredStlsQuitsWithoutTheLogin) {
  setUpRecord();
  mMailbox->mSecurity = SECURITY_STLS;
  startConnected();
  socket()->deliver("+ POP2 server ready\r\n");
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_NO_STLS);
  socket()->deliver("+ bye\r\n");
  socket()->peerClose();
  EXPECT_EQ(mMailbox->mStatus, STATUS_NO_STLS) << "the failure stays shown";
  // The wait is the 60 second retry although QUIT was answered, unlike after a refused greeting.
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
}

