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

// One message: its From and Subject fields as sent, its body's charset, transfer encoding
// and body as sent; then what the user reads of each.
struct zScriptMessage {
  const char* fromField;
  const char* subjectField;
  const char* charset;
  const char* encoding;
  const char* body;
  const char* from;
  const char* subject;
  const char* text;
};

const zScriptMessage kMessages[] = {
    // Greek: UTF-8 in B, ISO-8859-7 in Q, a quoted-printable body.
    {"=?UTF-8?B?zpHOu86tzr7Osc69zrTPgc6/z4IgzqDOsc+AzrHOtM+Mz4DOv8+FzrvOv8+C?= <alex@gr.example>",
     "=?ISO-8859-7?Q?=CA=E1=EB=E7=EC=DD=F1=E1_=E1=F0=FC_=F4=E7=ED_=C1=E8=DE=ED=E1?=", "iso-8859-7",
     "quoted-printable", "=C3=E5=E9=E1 =F3=EF=F5 =EA=FC=F3=EC=E5.",
     "Αλέξανδρος Παπαδόπουλος <alex@gr.example>", "Καλημέρα από την Αθήνα", "Γεια σου κόσμε."},
    // Cyrillic: KOI8-R in B, Windows-1251 in Q, a base64 body in KOI8-R.
    {"=?KOI8-R?B?6dfBziDwxdTSz9c=?= <ivan@ru.example>",
     "=?WINDOWS-1251?Q?=CF=F0=E8=E2=E5=F2_=E8=E7_=CC=EE=F1=EA=E2=FB?=", "koi8-r", "base64",
     "+sTSwdfT1NfVyiwgzcnSLg==", "Иван Петров <ivan@ru.example>", "Привет из Москвы", "Здравствуй, мир."},
    // Hebrew: ISO-8859-8 and UTF-8 in B, a Windows-1255 body.
    {"=?ISO-8859-8?B?4+XjIOvk7w==?= <david@he.example>", "=?UTF-8?B?16nXnNeV150g157Xmdeo15XXqdec15nXnQ==?=",
     "windows-1255", "quoted-printable", "=F9=EC=E5=ED =F2=E5=EC=ED.", "דוד כהן <david@he.example>",
     "שלום מירושלים", "שלום עולם."},
    // Arabic: UTF-8 in Q, Windows-1256 in B, a base64 UTF-8 body.
    {"=?UTF-8?Q?=D9=85=D8=AD=D9=85=D8=AF_=D8=B9=D9=84=D9=8A?= <mohamed@ar.example>",
     "=?WINDOWS-1256?B?49HNyMcg4+Qgx+Hex+XRyQ==?=", "utf-8", "base64", "2YXYsdit2KjYpyDYqNin2YTYudin2YTZhS4=",
     "محمد علي <mohamed@ar.example>", "مرحبا من القاهرة", "مرحبا بالعالم."},
    // Chinese: GB2312 and GBK in B.
    {"=?GB2312?B?zfXQocP3?= <wang@cn.example>", "=?GBK?B?wLTX1LGxvqm1xM7KuvI=?=", "gb2312", "base64",
     "xOO6w6OsysC956Gj", "王小明 <wang@cn.example>", "来自北京的问候", "你好，世界。"},
    // Japanese: ISO-2022-JP and Shift_JIS in B, a 7bit ISO-2022-JP body.
    {"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <yamada@jp.example>", "=?SHIFT_JIS?B?k4yLnoKpgueCsYLxgsmCv4LN?=",
     "iso-2022-jp", "7bit", "\x1b$B$3$s$K$A$O@$3&!#\x1b(B", "山田太郎 <yamada@jp.example>",
     "東京からこんにちは", "こんにちは世界。"},
    // Korean: EUC-KR in B, UTF-8 in Q.
    {"=?EUC-KR?B?sei5zrz2?= <minsu@kr.example>",
     "=?UTF-8?Q?=EC=84=9C=EC=9A=B8=EC=97=90=EC=84=9C_=EC=95=88=EB=85=95=ED=95=98=EC=84=B8=EC=9A=94?=", "euc-kr",
     "base64", "vsiz58fPvLy/5CC8vLDoLg==", "김민수 <minsu@kr.example>", "서울에서 안녕하세요", "안녕하세요 세계."},
    // Emoji (characters outside the BMP) in B and Q, and a bidirectional override in the
    // subject, which never reaches the screen raw.
    {"=?UTF-8?B?Wm/DqyDwn46J?= <zoe@example.org>", "=?UTF-8?Q?Party_time_=F0=9F=8E=82=F0=9F=A5=B3_=E2=80=AE=E2=9C=A8?=",
     "utf-8", "quoted-printable", "Cake =F0=9F=8D=B0 for everyone.", "Zoë 🎉 <zoe@example.org>",
     "Party time 🎂🥳 \xEF\xBF\xBD✨", "Cake 🍰 for everyone."},
};
const int kCount = static_cast<int>(sizeof kMessages / sizeof kMessages[0]);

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

std::string messageText(const zScriptMessage& m) {
  return std::string("From: ") + m.fromField + "\nTo: tester@example.org\nSubject: " + m.subjectField +
         "\nDate: Mon, 21 Dec 2026 10:00:00 +0000\nMIME-Version: 1.0\nContent-Type: text/plain; charset=" +
         m.charset + "\nContent-Transfer-Encoding: " + m.encoding + "\n\n" + m.body + "\n";
}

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
  for (const zScriptMessage& m : kMessages) ASSERT_TRUE(server.deliverMessage(messageText(m))) << server.mFailure;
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
                       for (const standin::PaintedCell& cell : standin::lastPaint(mWindow->mHwnd))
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
  // The Chinese message's preview under the columns.
  steps.push_back(dialogdriver::act([](HWND dialog) { EXPECT_TRUE(dialogdriver::selectRow(dialog, IDC_MESSAGE_LIST, 4)); }));
  steps.push_back(dialogScreenshot("scripts-viewer"));
#else
  steps.push_back(dialogdriver::act([](HWND dialog) {
    std::vector<std::vector<standin::PaintedCell>> rows = standin::listRowCells(dialog, IDC_MESSAGE_LIST);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kCount));
    for (int row = 0; row < kCount; ++row) {
      ASSERT_GE(rows[row].size(), 3u) << row;
      EXPECT_EQ(rows[row][1].text, std::string(" ") + kMessages[row].from) << row;
      EXPECT_EQ(rows[row][2].text, std::string(" ") + kMessages[row].subject) << row;
    }
  }));
#endif
  steps.push_back(click(IDCANCEL));
  drive(std::move(steps), [&] { controller()->viewCurrentMessages(); });
}
