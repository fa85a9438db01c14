// Mail in every script, from Dovecot to the screen: names and subjects in encoded words of
// the charsets mail is written in, bodies in base64, quoted-printable and ISO-2022-JP, read
// back as the user reads them in the new-mail box, the viewer's columns and preview and
// (where the stand-in records the drawing) the unread block. Under Wine the texts are read
// back through the W calls, and pictures are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dialog_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/message_pump.h"
#include "tests/support/script_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "ui/dialogs.h"
#include "ui/messages_dialog.h"
#ifdef _WIN32
#include "tests/support/windows_program.h"
#else
#include "standin/dialog_driver.h"
#include "standin/recorder.h"
#endif

namespace {

const zScriptMessage* const kMessages = kScriptMessages;
const int kCount = SCRIPT_MESSAGE_COUNT;

// The preview as read, without the line end that ends the body.
std::string previewText(HWND dialog) {
  std::string text = dialogdriver::text(dialog, IDC_PREVIEW);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

#ifdef _WIN32
// A picture of the screen, taken while this thread goes on answering its windows.
void picture(const std::string& name) {
  pumpFor(500);
  std::string path = testhost::localPath(startScreenshot(name));
  EXPECT_TRUE(pumpUntil([&] { return fileExists(path); }, 15000)) << name;
}
#endif


class Scripts : public zDialogFixture {
 protected:
  void SetUp() override {
#ifndef _WIN32
    standin::resetRecordings();
#endif
    zDialogFixture::SetUp();
    GLBShowHeaders = 0;
  }
};

}  // namespace

TEST_F(Scripts, NamesSubjectsAndBodiesReadBackInTheBoxTheUnreadBlockAndTheViewer) {
  zDovecot server(0);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  for (const zScriptMessage& m : kScriptMessages) ASSERT_TRUE(server.deliverMessage(scriptMessageText(m))) << server.mFailure;
  zMailServer* mailbox = addMailbox(server.mUser, "127.0.0.1");
  zMailServer::replaceText(&mailbox->mpPassword, server.mPassword);
  mailbox->mPort = static_cast<int16_t>(server.mPort);
  mailbox->mNextCheckTime = sNow - 1;
  // Room for the unread block's seventeen lines.
  mWindow->setBounds(0, 0, 640, 400);

  std::string boxText;
  std::vector<std::string> unreadBlock;
  answerMessageBoxes([&](const std::string& text) { boxText = text; },
                     [&] {
#ifdef _WIN32
                       // The unread block and the box as the user sees them.
                       picture("scripts-new-mail");
#else
                       mWindow->invalidate();
                       UpdateWindow(mWindow->mHwnd);
                       for (const standin::PaintedCell& cell : standin::joinedCells(standin::lastPaint(mWindow->mHwnd)))
                         if (!cell.fill && cell.rect.top >= mWindow->mRowHeight) unreadBlock.push_back(cell.text);
#endif
                     });
  timerTicks(1);
  ASSERT_TRUE(pumpUntil([&] { return mailbox->mCheckState == CHECK_ENDED; }, 30000));
  timerTicks(1);
  stopAnsweringMessageBoxes();
  ASSERT_EQ(mailbox->mMessages.mCount, kCount);

  // The box names the newest message.
  const zScriptMessage& newest = kMessages[kCount - 1];
  EXPECT_EQ(boxText, "There are 8 new messages in your tester mailbox on the 127.0.0.1 server. There are 8 in "
                     "total.\n\nFrom: " + std::string(newest.from) + "\nSubject: " + newest.subject);
#ifndef _WIN32
  // The heading, then each message's two lines, newest first.
  ASSERT_EQ(unreadBlock.size(), static_cast<size_t>(1 + 2 * kCount));
  EXPECT_EQ(unreadBlock[0], "Unread messages in mailbox tester@127.0.0.1");
  for (int i = 0; i < kCount; ++i) {
    const zScriptMessage& m = kMessages[kCount - 1 - i];
    EXPECT_EQ(unreadBlock[1 + 2 * i], std::string(" From: ") + m.from) << i;
    EXPECT_EQ(unreadBlock[2 + 2 * i], std::string(" Subject: ") + m.subject) << i;
  }
#endif

  // The viewer: each row's preview is its body decoded; the stand-in records the columns.
  controller()->mCurrServer = 0;
  std::vector<dialogdriver::Step> steps;
  for (int row = 0; row < kCount; ++row) {
    steps.push_back(dialogdriver::act(
        [row](HWND dialog) { EXPECT_TRUE(dialogdriver::selectRow(dialog, IDC_MESSAGE_LIST, row)); }));
    steps.push_back(dialogdriver::act(
        [row](HWND dialog) { EXPECT_EQ(previewText(dialog), kMessages[row].text) << row; }));
  }
#ifdef _WIN32
  // The Chinese, Japanese, Korean and emoji messages' previews under the columns.
  const char* const pictures[] = {"scripts-viewer-chinese", "scripts-viewer-japanese", "scripts-viewer-korean",
                                  "scripts-viewer-emoji"};
  for (int i = 0; i < 4; ++i) {
    steps.push_back(
        dialogdriver::act([i](HWND dialog) { EXPECT_TRUE(dialogdriver::selectRow(dialog, IDC_MESSAGE_LIST, 4 + i)); }));
    steps.push_back(dialogScreenshot(pictures[i]));
  }
#else
  steps.push_back(dialogdriver::act([](HWND dialog) {
    std::vector<std::vector<standin::PaintedCell>> rows = standin::listRowCells(dialog, IDC_MESSAGE_LIST);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kCount));
    for (int row = 0; row < kCount; ++row) {
      std::vector<standin::PaintedCell> cells = standin::joinedCells(rows[row]);
      ASSERT_GE(cells.size(), 3u) << row;
      EXPECT_EQ(cells[1].text, std::string(" ") + kMessages[row].from) << row;
      EXPECT_EQ(cells[2].text, std::string(" ") + kMessages[row].subject) << row;
    }
  }));
#endif
  steps.push_back(click(IDCANCEL));
  drive(std::move(steps), [&] { controller()->viewCurrentMessages(); });
}
