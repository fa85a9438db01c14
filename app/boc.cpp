// The controller: the mailboxes, the preferences, the reminder tune, and the operations the
// main window's menus and clicks call.
#include "app/boc.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/address_watch.h"
#include "app/main_window.h"
#include "core/clock.h"
#include "core/mail_server.h"
#include "core/pop_exec.h"
#include "core/program_files.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "resources/resource_ids.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

namespace {


// A dialog ended with OK. A dialog that could not be made (-1) is not a confirmation.
bool confirmed(INT_PTR result) { return result != 0 && result != -1; }


}  // namespace

zBOC::zBOC(zMainWindow* mainWindow, const char* programDir)
    : mpMainWindow(mainWindow),
      mpServers(),
      mNumServers(0),
      mNextServerId(1),
      mCurrServer(0),
      mReminderTime(0) {
  GLBBoc = this;
  // Every file of the program lives in the program's directory.
  if (programDir != nullptr)
    setProgramDirectory(programDir);
  else
    setProgramDirectoryFromModule();
  readConfig("Server.TW");
  if (mainWindow != nullptr) mpAddressWatch = new (std::nothrow) zAddressWatch;
}

zBOC::~zBOC() {
  delete mpAddressWatch;
  if (mSavesOnExit) writeConfig();
  for (int i = 0; i < mNumServers; ++i) {
    delete mpServers[i];
    mpServers[i] = nullptr;
  }
  mNumServers = 0;
  for (int i = 0; i < mNumRemoved; ++i) delete mpRemoved[i];
  mNumRemoved = 0;
  if (GLBBoc == this) GLBBoc = nullptr;
}

void zBOC::tick(uint32_t timerId) {
  ++mBusyDepth;
  if (mpAddressWatch != nullptr && mpAddressWatch->changed()) checkSoonAfterNetworkChange();
  // The count is read again before each step: a mailbox's tick may run nested ticks.
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->tick(timerId);
  deleteRemovedServers();
  uint32_t now = currentTime();
  if (mReminderTime != 0 && now >= static_cast<uint32_t>(mReminderTime)) {
    sndPlaySoundA(nullptr, SND_SYNC);
    sndPlaySoundA(mReminderTune, SND_ASYNC);
    mReminderTime = mReminderPeriod > 0 ? static_cast<int32_t>(now + static_cast<uint32_t>(mReminderPeriod)) : 0;
  }
  --mBusyDepth;
  if (mExitPending && mBusyDepth == 0 && mpMainWindow != nullptr) {
    mExitPending = 0;
    mpMainWindow->postMessage(WM_COMMAND, CMD_EXIT, 0);
  }
}

void zBOC::parseCommandLine(const char* text) {
  if (text != nullptr && std::strncmp(text, "-dGfCpL", 7) == 0) GLBTraceEnabled = 1;
}

void zBOC::addServer(zMailServer* mailbox) {
  if (mNumServers < MAX_SERVERS) mpServers[mNumServers++] = mailbox;
}

HWND zBOC::ownerWindow() const { return mpMainWindow != nullptr ? mpMainWindow->mHwnd : nullptr; }

zMailServer* zBOC::currentServer() const {
  if (mCurrServer < 0 || mCurrServer >= mNumServers) return nullptr;
  return mpServers[mCurrServer];
}

void zBOC::newServer() {
  zMailServer* mailbox = new (std::nothrow) zMailServer;
  if (mailbox == nullptr) return;
  INT_PTR result = showDialog(DlgServerSetup, DIALOG_MAILBOX, ownerWindow(),
                              reinterpret_cast<LPARAM>(mailbox));
  if (!confirmed(result)) {
    delete mailbox;
    return;
  }
  mailbox->mId = mNextServerId++;
  if (mNumServers >= MAX_SERVERS) {
    delete mailbox;
    return;
  }
  addServer(mailbox);
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  writeConfig();
}

void zBOC::editCurrentServer() {
  zMailServer* mailbox = currentServer();
  if (mailbox == nullptr) return;
  INT_PTR result = showDialog(DlgServerSetup, DIALOG_MAILBOX, ownerWindow(),
                              reinterpret_cast<LPARAM>(mailbox));
  if (confirmed(result)) writeConfig();
}

void zBOC::deleteServer(int index) {
  if (mNumServers == 0 || index < 0 || index >= mNumServers) return;
  zMailServer* mailbox = mpServers[index];
  mailbox->deleteSeenIds();
  // A mailbox whose new-mail notification is open is still in use further up the stack:
  // it leaves the list now and is deleted once the notification has returned.
  if (mailbox->mCheckState == CHECK_NOTIFYING && mNumRemoved < MAX_SERVERS)
    mpRemoved[mNumRemoved++] = mailbox;
  else
    delete mailbox;
  for (int i = index; i + 1 < mNumServers; ++i) mpServers[i] = mpServers[i + 1];
  --mNumServers;
  mpServers[mNumServers] = nullptr;
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  writeConfig();
}

void zBOC::deleteRemovedServers() {
  int kept = 0;
  for (int i = 0; i < mNumRemoved; ++i) {
    if (mpRemoved[i]->mCheckState == CHECK_NOTIFYING)
      mpRemoved[kept++] = mpRemoved[i];
    else
      delete mpRemoved[i];
  }
  for (int i = kept; i < mNumRemoved; ++i) mpRemoved[i] = nullptr;
  mNumRemoved = kept;
}

void zBOC::editPreferences() {
  zPreferences* preferences = this;
  INT_PTR result = showDialog(DlgSetup, DIALOG_PREFERENCES, ownerWindow(),
                              reinterpret_cast<LPARAM>(preferences));
  if (confirmed(result)) writeConfig();
}

void zBOC::viewCurrentMessages() {
  zMailServer* mailbox = currentServer();
  if (mailbox == nullptr) return;
  // The list's column header is a common control: its class is registered before the
  // dialog's template needs it.
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  showDialog(DlgViewMessages, DIALOG_MESSAGES, ownerWindow(),
             reinterpret_cast<LPARAM>(mailbox));
}

void zBOC::showAbout() {
  showDialog(DlgAbout, DIALOG_ABOUT, ownerWindow(), 0);
}

void zBOC::toggleSuspendAll() {
  mFlags ^= BOC_SUSPEND_ALL;
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}

void zBOC::toggleSuspendCurrent() {
  zMailServer* mailbox = currentServer();
  if (mailbox == nullptr) return;
  if (mailbox->mFlags & MAILBOX_SUSPENDED)
    mailbox->liftSuspension();
  else
    mailbox->setSuspended(1);
}

void zBOC::checkAllNow() {
  uint32_t due = currentTime() - 1;
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->mNextCheckTime = due;
}

void zBOC::checkSoonAfterNetworkChange() {
  uint32_t delay = NETWORK_CHANGE_FIRST_CHECK_SECONDS;
  for (int i = 0; i < mNumServers; ++i) {
    zMailServer* mailbox = mpServers[i];
    mailbox->recheckAfterNetworkChange(delay);
    if (!(mailbox->mFlags & MAILBOX_SUSPENDED)) ++delay;
  }
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}

void zBOC::restoreIdleLook() {
  mReminderTime = 0;
  if (mpMainWindow == nullptr) return;
  mpMainWindow->setTitle(GLBProductName);
  mpMainWindow->setClassIcon(ICON_WINDOW_IDLE);
  mpMainWindow->setTrayIcon(ICON_TRAY_IDLE);
  mpMainWindow->setTip(GLBProductName);
}

void zBOC::acknowledgeCurrent() {
  zMailServer* mailbox = currentServer();
  if (mailbox == nullptr) return;
  mailbox->acknowledge();
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  int32_t left = 0;
  for (int i = 0; i < mNumServers; ++i) left += mpServers[i]->mNewCount;
  if (left == 0) restoreIdleLook();
}

void zBOC::acknowledgeAll() {
  restoreIdleLook();
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->acknowledge();
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}

void zBOC::serverChanged(zMailServer*) {
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}
