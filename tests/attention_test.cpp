// The tray tells of a mailbox that needs the user: a check that suspended it (a refused
// password) or checks that have failed for over an hour turn the icon to its attention look
// and the tip to "Tarnwell: USER@SERVER needs attention: STATUS"; new mail still wins the
// icon; clearing the suspension or a good check brings the usual look back.
#include <gtest/gtest.h>

#include <string>

#include "core/wide_text.h"
#include "resources/resource_ids.h"
#include "tests/support/app_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_host.h"

#ifndef _WIN32
#include "standin/recorder.h"
#endif

namespace {

class Attention : public zTrayAppFixture {
 protected:
  // Runs one check of the mailbox to its end, and the tick after it.
  void check(zMailServer* mailbox) {
    mailbox->mNextCheckTime = sNow - 1;
    timerTicks(1);
    ASSERT_TRUE(pumpUntil([&] { return mailbox->mCheckState == CHECK_ENDED; }, 20000));
    timerTicks(1);
  }

  // The icon and tip as the program gave them to the shell; on the native build the same
  // as the stand-in's shell holds them.
  std::string trayIcon() {
    std::string given = mWindow->trayIconName();
#ifndef _WIN32
    EXPECT_EQ(standin::tray().icon, given);
#endif
    return given;
  }
  std::string trayTip() {
    std::string given;
    for (const WCHAR* unit = mWindow->trayTip(); *unit != 0; ++unit) given += static_cast<char>(*unit);
#ifndef _WIN32
    EXPECT_EQ(standin::tray().tip, given);
#endif
    return given;
  }
};

// A server that refuses every password.
zScriptedServer::Script refusingLogins() {
  return [](zServerSide& side) {
    side.send("+OK ready\r\n");
    for (std::string line = side.readLine(); !line.empty(); line = side.readLine()) {
      if (line.rfind("CAPA", 0) == 0)
        side.send("-ERR no capabilities\r\n");
      else if (line.rfind("USER", 0) == 0)
        side.send("+OK\r\n");
      else if (line.rfind("PASS", 0) == 0)
        side.send("-ERR [AUTH] Authentication failed.\r\n");
      else
        return side.send("+OK bye\r\n");
    }
  };
}

}  // namespace

TEST_F(Attention, ARefusedPasswordTurnsTheTrayUntilTheSuspensionIsCleared) {
  zScriptedServer refusing(refusingLogins());
  zDovecot server(1);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* refused = mailboxOn("anna", refusing.mPort);
  zMailServer* good = mailboxOn(server.mUser, server.mPort);
  zMailServer::replaceText(&good->mpPassword, server.mPassword);
  EXPECT_EQ(trayIcon(), ICON_TRAY_IDLE);
  EXPECT_EQ(trayTip(), "Tarnwell");

  check(refused);
  ASSERT_TRUE(refused->mFlags & MAILBOX_SUSPENDED);
  const std::string attention = "Tarnwell: anna@127.0.0.1 needs attention: Password or User incorrect";
  EXPECT_EQ(trayIcon(), ICON_TRAY_ATTENTION);
  EXPECT_EQ(trayTip(), attention);

  // New mail wins the icon; the tip still names the mailbox that needs the user.
  check(good);
  ASSERT_EQ(good->mNewCount, 1);
  EXPECT_EQ(trayIcon(), ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(trayTip(), attention);
  controller()->acknowledgeAll();
  EXPECT_EQ(trayIcon(), ICON_TRAY_ATTENTION) << "acknowledged, the attention is still there";

  // The user clears the suspension (as a double click on the row does).
  refused->liftSuspension();
  timerTicks(1);
  EXPECT_EQ(trayIcon(), ICON_TRAY_IDLE);
  EXPECT_EQ(trayTip(), "Tarnwell");
}

TEST_F(Attention, ChecksFailingForOverAnHourTurnTheTrayUntilAGoodCheck) {
  zDovecot server(0);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* mailbox = mailboxOn(server.mUser, testhost::freePort());
  zMailServer::replaceText(&mailbox->mpPassword, server.mPassword);
  const std::string attention = "Tarnwell: tester@127.0.0.1 needs attention: Failed to connect to server";
  // No retry comes between the checks the test makes.
  controller()->mRetryPeriod = 24 * 3600;

  // A failed check every ten minutes: within the hour the tray stays as it is.
  for (int minutes = 0; minutes <= 60; minutes += 10) {
    SCOPED_TRACE(minutes);
    check(mailbox);
    ASSERT_FALSE(mailbox->mLastCheckOk);
    EXPECT_EQ(trayIcon(), ICON_TRAY_IDLE);
    sNow += 600;
  }
  // Past the hour the tick turns it, failed check or not.
  timerTicks(1);
  EXPECT_EQ(trayIcon(), ICON_TRAY_ATTENTION);
  EXPECT_EQ(trayTip(), attention);
  // A retry under way names the failure, not its own progress.
  mailbox->mNextCheckTime = sNow - 1;
  timerTicks(1);
  ASSERT_EQ(mailbox->mCheckState, CHECK_RUNNING);
  EXPECT_EQ(trayTip(), attention);
  ASSERT_TRUE(pumpUntil([&] { return mailbox->mCheckState == CHECK_ENDED; }, 20000));
  timerTicks(1);

  // The server is reachable again: the good check brings the idle look back.
  mailbox->mPort = static_cast<int16_t>(server.mPort);
  check(mailbox);
  ASSERT_TRUE(mailbox->mLastCheckOk);
  EXPECT_EQ(trayIcon(), ICON_TRAY_IDLE);
  EXPECT_EQ(trayTip(), "Tarnwell");
}
