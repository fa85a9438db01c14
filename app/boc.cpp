// The controller: the mailboxes, the preferences, the reminder tune, and the operations the
// main window's menus and clicks call.
#include "app/boc.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/address_watch.h"
#include "app/mail_program.h"
#include "app/main_window.h"
#include "app/oauth_sign_in_dialogs.h"
#include "app/oauth_token_client.h"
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

// The order of the steps matters. The token client and the program's directory must be in place
// before readConfig, which looks for Server.TW in that directory and makes the mailbox records.
// Without a main window the settings are read all the same, but no address watch is made.
zBOC::zBOC(zMainWindow* mainWindow, const char* programDir)
    : mpMainWindow(mainWindow),
      mpServers(),
      mNumServers(0),
      mNextServerId(1),
      mCurrServer(0),
      mReminderTime(0) {
  // Mailbox records reach the controller through this global, so it is set before readConfig makes
  // the first of them.
  GLBBoc = this;
  // A lambda without captures serves as the callback, and the controller comes back to it as the
  // untyped second argument.
  mpTokenClient = new zTokenClient([](void* boc) { static_cast<zBOC*>(boc)->writeConfig(); }, this);
  GLBSignInDialog = runSignInDialog;
  // Every file of the program lives in the program's directory.
  if (programDir != nullptr)
    setProgramDirectory(programDir);
  else
    setProgramDirectoryFromModule();
  // The window begins with the idle icon and the product's name, so these two record what it
  // already shows. showTrayLook compares against them with strcmp, so the icon must not stay null.
  mShownTrayIcon = ICON_TRAY_IDLE;
  std::snprintf(mShownTip, sizeof mShownTip, "%s", GLBProductName);
  readConfig("Server.TW");
  // If the allocation fails the pointer stays null, and tick then goes on without the watch.
  if (mainWindow != nullptr) mpAddressWatch = new (std::nothrow) zAddressWatch;
}

// With no token client, as while the destructor deletes the mailboxes, the answer is false.
bool zBOC::requestAccessToken(zMailServer* mailbox) {
  return mpTokenClient != nullptr && mpTokenClient->request(mailbox);
}

// The records deleted after the client at the end cancel nothing.
void zBOC::cancelAccessToken(zMailServer* mailbox) {
  if (mpTokenClient != nullptr) mpTokenClient->cancel(mailbox);
}

// Saving comes first, because writeConfig needs the mailboxes and the window. The token client
// goes next and its pointer is cleared, so that a mailbox deleted below can still call
// cancelAccessToken without reaching a deleted object. GLBBoc is cleared last, and only if it
// still names this controller.
zBOC::~zBOC() {
  delete mpAddressWatch;
  if (mSavesOnExit) writeConfig();
  delete mpTokenClient;
  mpTokenClient = nullptr;
  for (int i = 0; i < mNumServers; ++i) {
    delete mpServers[i];
    mpServers[i] = nullptr;
  }
  mNumServers = 0;
  // These are deleted without a look at mCheckState, so the controller must not be destroyed while
  // isBusy() is true.
  for (int i = 0; i < mNumRemoved; ++i) delete mpRemoved[i];
  mNumRemoved = 0;
  if (GLBBoc == this) GLBBoc = nullptr;
}

// Ticks can nest, so mBusyDepth is a count and not a flag. Each way into a busy step must be
// matched by one leaveBusy, or a pending exit would never be posted.
void zBOC::tick(uint32_t timerId) {
  ++mBusyDepth;
  if (mpAddressWatch != nullptr && mpAddressWatch->changed()) checkSoonAfterNetworkChange();
  // The count is read again before each step: a mailbox's tick may run nested ticks.
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->tick(timerId);
  // Done after the loop, when a notification that kept a removed mailbox alive may have returned.
  deleteRemovedServers();
  showTrayLook();
  uint32_t now = currentTime();
  if (mHeldBackBoxId != 0 && !quietNow()) showHeldBackBox();
  // A reminder due while the user is busy plays when the quiet is over.
  if (mReminderTime != 0 && now >= static_cast<uint32_t>(mReminderTime) && !quietNow()) {
    // A null name stops the sound still playing, before the tune is started without waiting for
    // its end.
    sndPlaySoundA(nullptr, SND_SYNC);
    sndPlaySoundA(mReminderTune, SND_ASYNC);
    // The next reminder counts from now and not from the time it was due, so missed ones do not
    // pile up. Due at 1000 with a period of 300 but held back until 1600, it plays once and is
    // next due at 1900. A period of 0 ends the reminders.
    mReminderTime = mReminderPeriod > 0 ? static_cast<int32_t>(now + static_cast<uint32_t>(mReminderPeriod)) : 0;
  }
  leaveBusy();
}

// Only the outermost step brings the count to 0 and lets a pending exit through. The exit is
// posted, not carried out here, so the calls on the stack return first. The flag is cleared before
// posting, so one request posts one exit.
void zBOC::leaveBusy() {
  --mBusyDepth;
  if (mExitPending && mBusyDepth == 0 && mpMainWindow != nullptr) {
    mExitPending = 0;
    mpMainWindow->postMessage(WM_COMMAND, CMD_EXIT, 0);
  }
}

void zBOC::checkEndedWhileIdling(zMailServer* mailbox) {
  (void)mailbox;
  // Posted so that the check is finished from the message loop and not inside the call that
  // reports its end.
  if (mpMainWindow != nullptr) mpMainWindow->postMessage(MSG_FINISH_ENDED_CHECKS, 0, 0);
}

void zBOC::finishEndedChecks() {
  ++mBusyDepth;
  // As in tick, the count is read again on each pass, because finishing a check may tell new mail
  // and change the list.
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->finishEndedCheck();
  deleteRemovedServers();
  showTrayLook();
  leaveBusy();
}

void zBOC::parseCommandLine(const char* text) {
  // Only the first seven characters are compared, so the switch must stand at the very start, and
  // whatever follows it is ignored.
  if (text != nullptr && std::strncmp(text, "-dGfCpL", 7) == 0) GLBTraceEnabled = 1;
}

// A full list ignores the mailbox and does not take ownership of it. Callers therefore test
// mNumServers first and delete the record themselves.
void zBOC::addServer(zMailServer* mailbox) {
  if (mNumServers < MAX_SERVERS) mpServers[mNumServers++] = mailbox;
}

HWND zBOC::ownerWindow() const { return mpMainWindow != nullptr ? mpMainWindow->mHwnd : nullptr; }

// mCurrServer is checked here and not kept in step with the list, so it may lie past the end after
// a deletion. Callers must expect null.
zMailServer* zBOC::currentServer() const {
  if (mCurrServer < 0 || mCurrServer >= mNumServers) return nullptr;
  return mpServers[mCurrServer];
}

// The dialog fills a record that is not in the list yet, so a cancelled one is simply deleted, and
// no id is used up.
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
  if (!confirmed(result)) return;
  // The row and the unread block's heading name the account.
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  writeConfig();
}

// The seen ids are deleted while the record still exists. mCurrServer is left alone: it then names
// the mailbox that moved into its slot, or none if it lies past the end.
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
  // Closes the gap and keeps the order. With four mailboxes and index 1 deleted, 2 moves to 1 and
  // 3 to 2, and slot 3 becomes null.
  for (int i = index; i + 1 < mNumServers; ++i) mpServers[i] = mpServers[i + 1];
  --mNumServers;
  mpServers[mNumServers] = nullptr;
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  writeConfig();
}

// Compacts the array in place: kept never runs ahead of i, so no entry is overwritten before it
// was looked at. With three entries of which only the middle one is still notifying, that one
// moves to slot 0 and the count becomes 1.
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
  // The conversion to the base class happens here, while the type is known. An LPARAM carries no
  // type, so casting this directly would lose any address adjustment between the two classes.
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
  // Nothing is saved here; the flag goes into the file's B line with the next save.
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
  // One second back, so that the time has already passed even within the current second.
  uint32_t due = currentTime() - 1;
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->mNextCheckTime = due;
}

void zBOC::checkSoonAfterNetworkChange() {
  // Fifty mailboxes are all checked within a few seconds, yet never all in the same one.
  uint32_t waiting = 0;
  for (int i = 0; i < mNumServers; ++i)
    if (!(mpServers[i]->mFlags & MAILBOX_SUSPENDED)) ++waiting;
  // Rounded up, so that the spread is kept. Fifty waiting mailboxes give (50 + 4) / 5 = 10 a
  // second, with delays of 2 to 6 seconds; three give 1 a second, with delays of 2, 3 and 4.
  uint32_t perSecond = (waiting + NETWORK_CHANGE_SPREAD_SECONDS - 1) / NETWORK_CHANGE_SPREAD_SECONDS;
  // With no mailbox waiting the quotient is 0, and the division in the loop below would fail.
  if (perSecond == 0) perSecond = 1;
  uint32_t queued = 0;
  for (int i = 0; i < mNumServers; ++i) {
    zMailServer* mailbox = mpServers[i];
    // Suspended mailboxes are told too, but do not count as queued, so they leave no gap in the
    // others' delays.
    mailbox->recheckAfterNetworkChange(NETWORK_CHANGE_FIRST_CHECK_SECONDS + queued / perSecond);
    if (!(mailbox->mFlags & MAILBOX_SUSPENDED)) ++queued;
  }
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}

void zBOC::openMailProgram(zMailServer* mailbox) {
  // Runs only when no mailbox was given. If the one last notified has been deleted, no id matches
  // and the first mailbox serves instead.
  for (int i = 0; i < mNumServers && mailbox == nullptr; ++i)
    if (mpServers[i]->mId == mLastNotifiedId) mailbox = mpServers[i];
  if (mailbox == nullptr && mNumServers > 0) mailbox = mpServers[0];
  ::openMailProgram(ownerWindow(), mailbox != nullptr ? mailbox->mpOpenWith : nullptr);
}

// The two fields are reset even without a window. mTrayShowsNewMail must be cleared before
// showTrayLook reads it; the tray may still end up with the attention icon.
void zBOC::restoreIdleLook() {
  mReminderTime = 0;
  mTrayShowsNewMail = false;
  if (mpMainWindow == nullptr) return;
  mpMainWindow->setTitle(GLBProductName);
  mpMainWindow->setClassIcon(ICON_WINDOW_IDLE);
  showTrayLook();
}

void zBOC::showTrayLook() {
  if (mpMainWindow == nullptr) return;
  uint32_t now = currentTime();
  zMailServer* attention = nullptr;
  for (int i = 0; i < mNumServers && attention == nullptr; ++i)
    if (mpServers[i]->needsAttention(now)) attention = mpServers[i];
  char tip[WORK_AREA_SIZE];
  if (attention != nullptr) {
    char account[WORK_AREA_SIZE];
    accountName(attention, account, sizeof account);
    std::snprintf(tip, sizeof tip, "%s: %s needs attention: %s", GLBProductName, account,
                  attention->attentionText());
  } else {
    std::snprintf(tip, sizeof tip, "%s", mTrayShowsNewMail ? mNewMailTip : GLBProductName);
  }
  const char* icon = mTrayShowsNewMail ? ICON_TRAY_NEW_MAIL : attention != nullptr ? ICON_TRAY_ATTENTION : ICON_TRAY_IDLE;
  // Compared by text, not by address. Only the pointer is kept afterwards, so an icon name must
  // outlive this call.
  if (std::strcmp(icon, mShownTrayIcon) != 0) {
    mpMainWindow->setTrayIcon(icon);
    mShownTrayIcon = icon;
  }
  if (std::strcmp(tip, mShownTip) != 0) {
    mpMainWindow->setTip(tip);
    // Both arrays are WORK_AREA_SIZE long, so the whole copy fits and brings the terminating zero
    // with it.
    std::memcpy(mShownTip, tip, sizeof tip);
  }
}

void zBOC::acknowledgeCurrent() {
  zMailServer* mailbox = currentServer();
  if (mailbox == nullptr) return;
  mailbox->acknowledge();
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
  int32_t left = 0;
  // The title, icons and reminder stand for all mailboxes together, so they go back to idle only
  // when no new mail is left in any: counts of 0 and 2 leave the look as it is.
  for (int i = 0; i < mNumServers; ++i) left += mpServers[i]->mNewCount;
  if (left == 0) restoreIdleLook();
}

void zBOC::acknowledgeAll() {
  restoreIdleLook();
  for (int i = 0; i < mNumServers; ++i) mpServers[i]->acknowledge();
  if (mpMainWindow != nullptr) mpMainWindow->invalidate();
}

void zBOC::serverChanged(zMailServer* mailbox) {
  if (mpMainWindow != nullptr) mpMainWindow->invalidateMailbox(mailbox);
}
