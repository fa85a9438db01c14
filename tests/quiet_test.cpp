// Quiet while the user is busy: with the shell reporting a presentation, a full-screen program
// or "busy", or within the quiet hours, new mail plays no sound, opens no box and brings
// nothing forward; the marks, the title, the tip and the reminder's time stay, and the box
// and a due reminder come once the quiet is over.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "resources/resource_ids.h"
#include "standin/recorder.h"
#include "tests/support/app_fixture.h"

namespace {

class Quiet : public zAppFixture {
 protected:
  void SetUp() override {
    standin::resetRecordings();
    zAppFixture::SetUp();
    mMailbox = addMailbox("anna", "mail.example");
    mWindow->show(0);
  }
  void TearDown() override {
    standin::resetRecordings();
    zAppFixture::TearDown();
  }
  // The sounds, beeps and boxes so far, and the window hidden again.
  void forgetWhatWasHeard() {
    standin::sounds().clear();
    standin::beeps().clear();
    standin::messageBoxes().clear();
    mBalloonsBefore = standin::tray().balloons;
    mWindow->show(0);
  }
  // New mail of the mailbox is told, as a check that found some tells it.
  void newMail() {
    mMailbox->mNewCount = 1;
    mMailbox->mMessageCount = 1;
    controller()->notifyNewMessages(mMailbox);
  }
  // Nothing that disturbs: no sound, no beep, no box, the window left where it was.
  void expectUndisturbed() {
    EXPECT_TRUE(standin::sounds().empty());
    EXPECT_TRUE(standin::beeps().empty());
    EXPECT_TRUE(standin::messageBoxes().empty());
    EXPECT_EQ(standin::tray().balloons, mBalloonsBefore) << "no balloon";
    EXPECT_FALSE(IsWindowVisible(mWindow->mHwnd));
  }
  // What waits quietly is there: the title, the tray, the reminder's time.
  void expectTheMarks() {
    EXPECT_EQ(title(), "1 new message - Tarnwell");
    EXPECT_EQ(standin::tray().icon, ICON_TRAY_NEW_MAIL);
    EXPECT_EQ(standin::tray().tip, "1 new message - Tarnwell");
    EXPECT_EQ(controller()->mReminderTime, static_cast<int32_t>(sNow + 600));
  }
  // New mail told after the last was acknowledged and forgotten: held back while quiet (the
  // marks kept), or told with its box and sound.
  void newMailExpecting(bool quiet) {
    controller()->acknowledgeAll();
    forgetWhatWasHeard();
    newMail();
    if (quiet) {
      expectTheMarks();
      expectUndisturbed();
    } else {
      EXPECT_EQ(standin::messageBoxes().size(), 1u);
      EXPECT_FALSE(standin::sounds().empty());
      EXPECT_TRUE(IsWindowVisible(mWindow->mHwnd));
    }
  }
  zMailServer* mMailbox = nullptr;
  int mBalloonsBefore = 0;
};

// The minute of the local day at the test's clock.
int localMinute(uint32_t when) {
  std::time_t t = static_cast<std::time_t>(when);
  std::tm* local = std::localtime(&t);
  return local->tm_hour * 60 + local->tm_min;
}

}  // namespace

TEST_F(Quiet, TheShellsBusyStatesHoldBackSoundBoxAndForeground) {
  struct Case {
    int state;
    bool quiet;
  };
  const Case cases[] = {{QUNS_BUSY, true},
                        {QUNS_RUNNING_D3D_FULL_SCREEN, true},
                        {QUNS_PRESENTATION_MODE, true},
                        {QUNS_APP, true},
                        {QUNS_ACCEPTS_NOTIFICATIONS, false},
                        {QUNS_NOT_PRESENT, false},
                        {QUNS_QUIET_TIME, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    standin::setUserNotificationState(c.state);
    newMailExpecting(c.quiet);
  }
}

TEST_F(Quiet, TheBoxAndADueReminderComeWhenTheBusyTimeEnds) {
  standin::setUserNotificationState(QUNS_PRESENTATION_MODE);
  newMail();
  sNow += 700;  // the reminder is due
  timerTicks(3);
  expectUndisturbed();
  EXPECT_EQ(mMailbox->mNewCount, 1) << "not acknowledged by a box that was not shown";

  standin::setUserNotificationState(QUNS_ACCEPTS_NOTIFICATIONS);
  timerTicks(1);
  ASSERT_EQ(standin::messageBoxes().size(), 1u);
  EXPECT_EQ(standin::messageBoxes()[0].text.substr(0, 40), "There is 1 new message in your anna mail");
  // Closing the box acknowledged the mail, and with it the reminder.
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(controller()->mReminderTime, 0);
  EXPECT_EQ(title(), "Tarnwell");
}

TEST_F(Quiet, TheReminderWaitsForTheEndOfTheBusyTime) {
  controller()->mFlags = static_cast<uint16_t>(controller()->mFlags & ~BOC_SHOW_MESSAGE_BOX);
  standin::setUserNotificationState(QUNS_BUSY);
  newMail();
  sNow += 700;
  timerTicks(2);
  EXPECT_TRUE(standin::sounds().empty());
  standin::setUserNotificationState(QUNS_ACCEPTS_NOTIFICATIONS);
  timerTicks(1);
  ASSERT_EQ(standin::sounds().size(), 2u) << "the reminder: stop, then the tune";
  EXPECT_EQ(standin::sounds()[1].name, "chimes.wav");
}

TEST_F(Quiet, QuietHoursByTheClock) {
  int now = localMinute(sNow);
  struct Case {
    int from, to;
    bool quiet;
  };
  const Case cases[] = {{now, (now + 60) % 1440, true},
                        {(now + 1380) % 1440, (now + 1) % 1440, true},  // across midnight or not
                        {(now + 1) % 1440, (now + 60) % 1440, false},
                        {(now + 1380) % 1440, now, false},  // the end is not quiet
                        {now, now, false},                  // an empty span
                        {-1, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    controller()->mQuietFrom = static_cast<int16_t>(c.from);
    controller()->mQuietTo = static_cast<int16_t>(c.to);
    newMailExpecting(c.quiet);
  }
}
