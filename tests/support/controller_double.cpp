// The test controller: defaults of the real one, calls recorded in controllerLog().
#include "tests/support/controller_double.h"

#include <cstring>

#include "core/mail_server.h"

zBOC* GLBBoc = nullptr;

zControllerLog& controllerLog() {
  static zControllerLog log;
  return log;
}

zBOC::zBOC(zMainWindow* mainWindow, const char*)
    : mpMainWindow(mainWindow),
      mpServers(),
      mNumServers(0),
      mNextServerId(1),
      mFlags(0x7C00),
      mCurrServer(0),
      mRetryPeriod(60),
      mReminderPeriod(600),
      mReminderTime(0),
      mReminderTune() {
  std::strcpy(mReminderTune, "chimes.wav");
  GLBBoc = this;
  // A fresh log for each controller also drops onNotify, so a test sets its handler after
  // constructing the controller.
  controllerLog() = zControllerLog();
}

zBOC::~zBOC() {
  // A newer controller may have taken GLBBoc already; destroying the older one then leaves it in
  // place.
  if (GLBBoc == this) GLBBoc = nullptr;
}

void zBOC::tick(uint32_t timerId) {
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->tick(timerId);
}

void zBOC::serverChanged(zMailServer*) { ++controllerLog().serverChanged; }

void zBOC::notifyNewMessages(zMailServer* mailbox) {
  // Recorded before the handler runs, so onNotify already finds this mailbox last in notified.
  controllerLog().notified.push_back(mailbox);
  if (controllerLog().onNotify) controllerLog().onNotify(mailbox);
}
