// From start-up to the new-mail message box: the real controller and main window with one
// mailbox on Dovecot, over the stand-in's windows and real sockets.
#include <gtest/gtest.h>

#include <string>

#include "resources/resource_ids.h"
#include "standin/recorder.h"
#include "tests/support/app_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/message_pump.h"

namespace {
// Takes one mailbox check from falling due to its acknowledged message box: clean recordings come
// first, then start-up, then one timer tick and pumping until the check ends, then a second tick
// before the results are compared.
class EndToEnd : public zAppFixture {
 protected:
  void SetUp() override {
    // Must precede the base set-up, or whatever start-up records would be wiped too.
    standin::resetRecordings();
    zAppFixture::SetUp();
  }
};
}  // namespace

TEST_F(EndToEnd, CheckFindsTwoNewMessagesAndTheBoxAcknowledgesThem) {
  zDovecot server(2);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* mailbox = addMailbox(server.mUser, "127.0.0.1");
  zMailServer::replaceText(&mailbox->mpPassword, server.mPassword);
  mailbox->mPort = static_cast<int16_t>(server.mPort);
  // A time already past makes the mailbox due at the first tick.
  mailbox->mNextCheckTime = sNow - 1;

  // Filled while the box is open, because title and tray icon are idle again when the expectations
  // run.
  std::string boxText, titleWhileOpen, trayWhileOpen;
  answerMessageBoxes([&](const std::string& text) { boxText = text; },
                     [&] {
                       titleWhileOpen = title();
                       trayWhileOpen = standin::tray().icon;
                     });
  timerTicks(1);
  ASSERT_TRUE(pumpUntil([&] { return mailbox->mCheckState == CHECK_ENDED; }, 20000));
  EXPECT_EQ(mailbox->mNewCount, 2);
  timerTicks(1);

  EXPECT_EQ(titleWhileOpen, "2 new messages - Tarnwell");
  EXPECT_EQ(trayWhileOpen, ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(boxText, "There are 2 new messages in your tester mailbox on the 127.0.0.1 server. "
                     "There are 2 in total.\n\nFrom: Sender 2 <sender2@example.org>\nSubject: Message 2");
  EXPECT_EQ(title(), "Tarnwell");
  EXPECT_EQ(standin::tray().icon, ICON_TRAY_IDLE);
  EXPECT_EQ(standin::classIconName(mWindow->mHwnd), ICON_WINDOW_IDLE);
  EXPECT_EQ(controller()->mReminderTime, 0);
  // Acknowledging drops the new count from 2 to 0, while both messages stay listed.
  EXPECT_EQ(mailbox->mNewCount, 0);
  EXPECT_EQ(mailbox->mMessages.mCount, 2);
  stopAnsweringMessageBoxes();
}
