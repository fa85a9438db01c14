// The new-mail notification on the real window: texts, looks, the reminder, and the message
// box whose closing acknowledges all mail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cipher.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/message_pump.h"

namespace {

class Notification : public zAppFixture {
 protected:
  void TearDown() override {
    stopAnsweringMessageBoxes();
    zAppFixture::TearDown();
  }

  HICON classIcon() { return reinterpret_cast<HICON>(GetClassLongPtrA(mWindow->mHwnd, GCLP_HICON)); }
  HICON icon(const char* name) { return LoadIconA(GLBInstance, name); }
};

}  // namespace

TEST_F(Notification, TextsForTheCounts) {
  struct Case {
    int32_t newCount;
    int32_t total;
    const char* shortText;
    const char* longText;
  };
  const Case cases[] = {
      {1, 1, "1 new message - Tarnwell",
       "There is 1 new message in your u mailbox on the mailhost server. There is 1 in total."},
      {3, 7, "3 new messages - Tarnwell",
       "There are 3 new messages in your u mailbox on the mailhost server. There are 7 in total."},
      {2, 0, "2 new messages - Tarnwell",
       "There are 2 new messages in your u mailbox on the mailhost server. There is 0 in total."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortText);
    SetUp();
    zMailServer* mailbox = addMailbox("u", "mailhost");
    mailbox->mNewCount = c.newCount;
    mailbox->mMessageCount = c.total;
    std::string titleWhileOpen, boxText;
    answerMessageBoxes([&](const std::string& text) { boxText = text; },
                       [&] { titleWhileOpen = title(); });
    controller()->notifyNewMessages(mailbox);
    EXPECT_EQ(boxText, c.longText);
    EXPECT_EQ(titleWhileOpen, c.shortText);
    // Closing the box acknowledged all mail and restored the idle look.
    EXPECT_EQ(mailbox->mNewCount, 0);
    EXPECT_EQ(title(), "Tarnwell");
    EXPECT_EQ(classIcon(), icon(ICON_WINDOW_IDLE));
    EXPECT_EQ(controller()->mReminderTime, 0);
    TearDown();
  }
  SetUp();
}

TEST_F(Notification, WithoutTheMessageBoxTheLookAndReminderStay) {
  zMailServer* mailbox = addMailbox("u", "mailhost");
  mailbox->mNewCount = 2;
  controller()->mFlags = BOC_SET_TITLE | BOC_SOUND | BOC_UPDATE_TRAY_TIP | BOC_TO_FOREGROUND;
  mWindow->show(0);
  controller()->notifyNewMessages(mailbox);
  EXPECT_EQ(title(), "2 new messages - Tarnwell");
  EXPECT_EQ(classIcon(), icon(ICON_WINDOW_NEW_MAIL));
  EXPECT_TRUE(mWindow->isVisible());
  EXPECT_EQ(controller()->mReminderTime, static_cast<int32_t>(sNow + 600));
  EXPECT_EQ(mailbox->mNewCount, 2);
}

TEST_F(Notification, WithNoActionsOnlyTheClassIconChanges) {
  zMailServer* mailbox = addMailbox("u", "mailhost");
  mailbox->mNewCount = 1;
  controller()->mFlags = 0;
  controller()->notifyNewMessages(mailbox);
  EXPECT_EQ(classIcon(), icon(ICON_WINDOW_NEW_MAIL));
  EXPECT_EQ(title(), "Tarnwell");
  EXPECT_EQ(controller()->mReminderTime, 0);

  controller()->mFlags = BOC_SOUND;
  controller()->mReminderPeriod = 0;
  controller()->notifyNewMessages(mailbox);
  EXPECT_EQ(controller()->mReminderTime, 0) << "a period of 0 starts no reminder";
}

// A mailbox deleted while its message box is open stays alive until the notification has
// returned, then goes.
TEST_F(Notification, MailboxDeletedWhileItsBoxIsOpen) {
  zMailServer* mailbox = addMailbox("u", "127.0.0.1");
  mailbox->mPort = 1;
  mailbox->mNewCount = 1;
  mailbox->mNextCheckTime = sNow - 1;
  int removedDuringBox = -1;
  answerMessageBoxes(nullptr, [&] {
    controller()->mCurrServer = 0;
    mWindow->onCommand(CMD_DELETE_MAILBOX, 0);
    removedDuringBox = controller()->mNumServers;
    timerTicks(2);  // nested ticks while the box is open
  });
  timerTicks(1);  // starts the check; it fails to connect at once or soon
  for (int i = 0; i < 200 && mailbox->mCheckState == CHECK_RUNNING; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  ASSERT_EQ(mailbox->mCheckState, CHECK_ENDED);
  timerTicks(1);  // the tick that notifies; the box opens and the mailbox is deleted meanwhile
  EXPECT_EQ(removedDuringBox, 0);
  EXPECT_EQ(controller()->mNumServers, 0);
  EXPECT_EQ(title(), "Tarnwell");
}

// Exit chosen from the tray menu while a new-mail box is open: the program waits for the box
// to close, then exits through the same sequence, never freeing what the box's caller uses.
TEST_F(Notification, ExitWhileTheBoxIsOpenWaitsForIt) {
  zMailServer* mailbox = addMailbox("u", "mailhost");
  mailbox->mNewCount = 1;
  mailbox->mCheckState = CHECK_ENDED;  // as a check leaves it
  HWND window = mWindow->mHwnd;
  answerMessageBoxes(nullptr, [&] {
    mWindow->onCommand(CMD_EXIT, 0);
    EXPECT_NE(mWindow->mpBOC, nullptr) << "the controller stays while its box is open";
  });
  timerTicks(1);
  EXPECT_TRUE(pumpUntilQuit());
  EXPECT_EQ(mWindow->mpBOC, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

// Bringing the window to the foreground shows it restored, also when the user had minimised
// it (minimising hides it): it does not stay minimised with only a taskbar button.
TEST_F(Notification, ToForegroundRestoresAMinimisedWindow) {
  zMailServer* mailbox = addMailbox("u", "mailhost");
  mailbox->mNewCount = 1;
  controller()->mFlags = BOC_TO_FOREGROUND;
  mWindow->minimize();
  ASSERT_FALSE(mWindow->isVisible());
  ASSERT_TRUE(IsIconic(mWindow->mHwnd));
  controller()->notifyNewMessages(mailbox);
  EXPECT_TRUE(mWindow->isVisible());
  EXPECT_FALSE(IsIconic(mWindow->mHwnd));
  EXPECT_EQ(GetForegroundWindow(), mWindow->mHwnd);
}

// Closing the window while a new-mail box is open: a close waits for the box, then ends the
// program as Exit does; the end of the session cannot wait, and saves at once, the window's
// place and all, and takes the tray icon away.
TEST_F(Notification, ClosingWhileTheBoxIsOpen) {
  struct Way {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool waits;
  };
  const Way ways[] = {{"WM_CLOSE", WM_CLOSE, 0, true}, {"end of the session", WM_ENDSESSION, TRUE, false}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    SetUp();
    zMailServer* mailbox = addMailbox("u", "mailhost");
    mailbox->mNewCount = 1;
    mailbox->mCheckState = CHECK_ENDED;  // as a check leaves it
    mWindow->setBounds(310, 230, 480, 150);
    HWND window = mWindow->mHwnd;
    std::string savedWhileOpen = "none";
    answerMessageBoxes(nullptr, [&] {
      if (way.message == WM_ENDSESSION) EXPECT_EQ(mWindow->sendMessage(WM_QUERYENDSESSION, 0, 0), TRUE);
      mWindow->sendMessage(way.message, way.wParam, 0);
      EXPECT_NE(mWindow->mpBOC, nullptr) << "the controller stays while its box is open";
      EXPECT_TRUE(IsWindow(window));
      savedWhileOpen = readFile("Server.TW");
    });
    timerTicks(1);
    if (way.waits) {
      EXPECT_EQ(savedWhileOpen, "");
      EXPECT_TRUE(pumpUntilQuit());
      EXPECT_EQ(mWindow->mpBOC, nullptr);
      EXPECT_FALSE(IsWindow(window));
    }
    std::string saved = way.waits ? readFile("Server.TW") : savedWhileOpen;
    ASSERT_GT(saved.size(), 1u);
    std::string text = saved.substr(1);
    decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
    EXPECT_NE(text.find("\nW0000000310 0000000230 0000000480 0000000150\n"), std::string::npos);
    EXPECT_NE(text.find("\nSu,mailhost,"), std::string::npos);
    stopAnsweringMessageBoxes();
    TearDown();
  }
  SetUp();
}
