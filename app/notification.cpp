// The new-mail notification: the new-mail look, the title, the foreground, the sound and
// reminder, and the message box whose closing acknowledges all mail.
#include <cstdio>
#include <ctime>

#include "app/boc.h"
#include "app/main_window.h"
#include "core/charsets.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/summary_lines.h"
#include "core/wide_text.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "resources/resource_ids.h"

namespace {

// The box's text: what is new, then the sender and subject of the newest message as the
// unread block shows them.
void newMailBoxText(zMailServer* mailbox, const char* counts, WCHAR* out, int32_t capacity) {
  zWideText text(out, capacity);
  appendSystemText(&text, counts);
  for (int32_t i = 0; i < 2; ++i) {
    int32_t length = 0;
    const char* line = mailbox->getSummaryLine(i, &length);
    if (line == nullptr || length <= 0) break;
    text.put('\n');
    if (i == 0) text.put('\n');
    WCHAR shown[WORK_AREA_SIZE];
    int32_t n = summaryLineText(line, length, shown, WORK_AREA_SIZE);
    int32_t start = 0;
    while (start < n && shown[start] == ' ') ++start;
    text.putUnits(shown + start, n - start);
  }
  text.finish();
}

// The product's name in UTF-16, the caption of the box and the title of the balloon.
void productName(WCHAR* out, int32_t capacity) {
  zWideText text(out, capacity);
  appendSystemText(&text, GLBProductName);
  text.finish();
}

}  // namespace

bool zBOC::quietNow() const {
  QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  if (SHQueryUserNotificationState(&state) == S_OK &&
      (state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE ||
       state == QUNS_APP))
    return true;
  if (mQuietFrom < 0 || mQuietTo < 0 || mQuietFrom == mQuietTo) return false;
  std::time_t now = static_cast<std::time_t>(currentTime());
  std::tm* local = std::localtime(&now);
  if (local == nullptr) return false;
  int minute = local->tm_hour * 60 + local->tm_min;
  if (mQuietFrom < mQuietTo) return minute >= mQuietFrom && minute < mQuietTo;
  return minute >= mQuietFrom || minute < mQuietTo;
}

void zBOC::notifyNewMessages(zMailServer* mailbox) {
  ++mBusyDepth;
  mLastNotifiedId = mailbox->mId;
  unsigned long n = static_cast<unsigned long>(mailbox->mNewCount);
  zMainWindow* window = mpMainWindow;
  // While the user is busy only what waits quietly is shown: the marks, the title, the tip
  // and the reminder's time; the box comes when the quiet is over.
  bool quiet = quietNow();
  if (window != nullptr) window->setClassIcon(ICON_WINDOW_NEW_MAIL);
  if ((mFlags & BOC_TO_FOREGROUND) && window != nullptr && !quiet) {
    window->show(1);
    // A minimised window shown stays minimised: it is restored to be seen.
    if (IsIconic(window->mHwnd)) window->restore();
    SetForegroundWindow(window->mHwnd);
  }
  char shortText[WORK_AREA_SIZE];
  std::snprintf(shortText, sizeof shortText, "%lu new message%s - %s", n, n > 1 ? "s" : "",
                GLBProductName);
  if ((mFlags & BOC_SET_TITLE) && window != nullptr) window->setTitle(shortText);
  if ((mFlags & BOC_SOUND) && !quiet) {
    if (mailbox->mpSoundFile != nullptr) {
      sndPlaySoundA(nullptr, SND_SYNC);
      sndPlaySoundA(mailbox->mpSoundFile, SND_ASYNC);
    } else {
      MessageBeep(MB_ICONWARNING);
    }
  }
  if ((mFlags & BOC_SOUND) && mReminderPeriod > 0)
    mReminderTime = static_cast<int32_t>(currentTime() + static_cast<uint32_t>(mReminderPeriod));
  if ((mFlags & BOC_UPDATE_TRAY_TIP) && window != nullptr) {
    mTrayShowsNewMail = true;
    std::snprintf(mNewMailTip, sizeof mNewMailTip, "%s", shortText);
    showTrayLook();
    // The balloon tells the mailbox and its newest message; a click on it opens the mail.
    if (!quiet) {
      char counts[WORK_AREA_SIZE];
      char account[WORK_AREA_SIZE];
      accountName(mailbox, account, sizeof account);
      std::snprintf(counts, sizeof counts, "%lu new message%s in %s", n, n > 1 ? "s" : "", account);
      WCHAR balloon[WORK_AREA_SIZE];
      newMailBoxText(mailbox, counts, balloon, WORK_AREA_SIZE);
      WCHAR title[WORK_AREA_SIZE];
      productName(title, WORK_AREA_SIZE);
      window->showTrayBalloon(title, balloon);
    }
  }
  if (mFlags & BOC_SHOW_MESSAGE_BOX) {
    if (quiet)
      mHeldBackBoxId = mailbox->mId;
    else
      showNewMailBox(mailbox);
  }
  --mBusyDepth;
}

void zBOC::showNewMailBox(zMailServer* mailbox) {
  unsigned long n = static_cast<unsigned long>(mailbox->mNewCount);
  unsigned long t = static_cast<unsigned long>(mailbox->mMessageCount);
  char longText[WORK_AREA_SIZE];
  std::snprintf(longText, sizeof longText,
                "There %s %lu new message%s in your %s mailbox on the %s server. There %s %lu in total.",
                n > 1 ? "are" : "is", n, n > 1 ? "s" : "",
                mailbox->mpUserName != nullptr ? mailbox->mpUserName : "",
                mailbox->mpServerName != nullptr ? mailbox->mpServerName : "", t > 1 ? "are" : "is", t);
  WCHAR boxText[WORK_AREA_SIZE];
  newMailBoxText(mailbox, longText, boxText, WORK_AREA_SIZE);
  WCHAR caption[WORK_AREA_SIZE];
  productName(caption, WORK_AREA_SIZE);
  MessageBoxW(ownerWindow(), boxText, caption, MB_OK | MB_ICONINFORMATION);
  acknowledgeAll();
}

void zBOC::showHeldBackBox() {
  zMailServer* mailbox = nullptr;
  for (int i = 0; i < mNumServers && mailbox == nullptr; ++i)
    if (mpServers[i]->mId == mHeldBackBoxId) mailbox = mpServers[i];
  // Mail acknowledged meanwhile, or a mailbox deleted, has nothing left to tell.
  if (mailbox == nullptr || mailbox->mNewCount <= 0) {
    mHeldBackBoxId = 0;
    return;
  }
  // The box is open as a check's notification is: the mailbox is not checked or deleted
  // under it.
  if (mailbox->mCheckState != CHECK_IDLE) return;
  mHeldBackBoxId = 0;
  ++mBusyDepth;
  mailbox->mCheckState = CHECK_NOTIFYING;
  showNewMailBox(mailbox);
  mailbox->mCheckState = CHECK_IDLE;
  --mBusyDepth;
}
