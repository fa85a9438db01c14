// The program's test ground.
#include "tests/support/app_fixture.h"

#include <cstdio>

#include "net/socket_factory.h"
#include "net/socket_startup.h"
#include "platform/globals.h"

#ifndef _WIN32
#include "standin/recorder.h"
#endif

uint32_t zAppFixture::sNow = 0;

void zAppFixture::SetUp() {
  sNow = kStartTime;
  setTimeSource([] { return sNow; });
  GLBSocketFactory = createExecSocket;
  GLBDialogDepth = 0;
  // A test that sets up again first ends what it had, so that no controller of it saves
  // into another test's directory.
  mWindow.reset();
  mDirectory.reset();
  mWindow.reset(new zMainWindow(nullptr));
  // After the controller made the program's directory current: the test's own files go
  // to a directory of their own.
  mDirectory.reset(new zTempDirectory);
  // The timer would tick on its own while a test pumps messages; the tests tick it.
  mWindow->setTimer(0, MAIN_TIMER_ID);
}

void zTrayAppFixture::SetUp() {
#ifndef _WIN32
  standin::resetRecordings();
#endif
  zAppFixture::SetUp();
  controller()->mFlags = static_cast<uint16_t>(controller()->mFlags & ~BOC_SHOW_MESSAGE_BOX);
}

void zAppFixture::TearDown() {
  mWindow.reset();
  mDirectory.reset();
  setTimeSource(nullptr);
}

zMailServer* zAppFixture::addMailbox(const char* user, const char* server) {
  zMailServer* mailbox = new zMailServer;
  mailbox->mId = controller()->mNextServerId++;
  zMailServer::replaceText(&mailbox->mpUserName, user);
  zMailServer::replaceText(&mailbox->mpServerName, server);
  zMailServer::replaceText(&mailbox->mpPassword, "secret");
  mailbox->mNextCheckTime = sNow + 900;
  controller()->addServer(mailbox);
  return mailbox;
}

zMailServer* zAppFixture::mailboxOn(const char* user, uint16_t port) {
  zMailServer* mailbox = addMailbox(user, "127.0.0.1");
  mailbox->mPort = static_cast<int16_t>(port);
  return mailbox;
}

void zAppFixture::timerTicks(int n) {
  for (int i = 0; i < n; ++i) mWindow->sendMessage(WM_TIMER, MAIN_TIMER_ID, 0);
}

std::string zAppFixture::title() {
  char text[256] = "";
  GetWindowTextA(mWindow->mHwnd, text, sizeof text);
  return text;
}
