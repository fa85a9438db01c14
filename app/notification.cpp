// The new-mail notification: the new-mail look, the title, the foreground, the sound and
// reminder, and the message box whose closing acknowledges all mail.
#include <cstdio>

#include "app/boc.h"
#include "app/main_window.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "resources/resource_ids.h"

void zBOC::notifyNewMessages(zMailServer* mailbox) {
  ++mBusyDepth;
  unsigned long n = static_cast<unsigned long>(mailbox->mNewCount);
  unsigned long t = static_cast<unsigned long>(mailbox->mMessageCount);
  zMainWindow* window = mpMainWindow;
  if (window != nullptr) window->setClassIcon(ICON_WINDOW_NEW_MAIL);
  if ((mFlags & BOC_TO_FOREGROUND) && window != nullptr) {
    window->show(1);
    // A minimised window shown stays minimised: it is restored to be seen.
    if (IsIconic(window->mHwnd)) window->restore();
    SetForegroundWindow(window->mHwnd);
  }
  char shortText[WORK_AREA_SIZE];
  std::snprintf(shortText, sizeof shortText, "%lu new message%s - %s", n, n > 1 ? "s" : "",
                GLBProductName);
  if ((mFlags & BOC_SET_TITLE) && window != nullptr) window->setText(shortText);
  if (mFlags & BOC_SOUND) {
    if (mailbox->mpSoundFile != nullptr) {
      sndPlaySoundA(nullptr, SND_SYNC);
      sndPlaySoundA(mailbox->mpSoundFile, SND_ASYNC);
    } else {
      MessageBeep(MB_ICONWARNING);
    }
    if (mReminderPeriod > 0)
      mReminderTime = static_cast<int32_t>(currentTime() + static_cast<uint32_t>(mReminderPeriod));
  }
  if ((mFlags & BOC_UPDATE_TRAY_TIP) && window != nullptr) {
    window->setTrayIcon(ICON_TRAY_NEW_MAIL);
    window->setTrayTip(shortText);
  }
  if (mFlags & BOC_SHOW_MESSAGE_BOX) {
    char longText[WORK_AREA_SIZE];
    std::snprintf(longText, sizeof longText,
                  "There %s %lu new message%s in your %s mailbox on the %s server. There %s %lu in total.",
                  n > 1 ? "are" : "is", n, n > 1 ? "s" : "",
                  mailbox->mpUserName != nullptr ? mailbox->mpUserName : "",
                  mailbox->mpServerName != nullptr ? mailbox->mpServerName : "",
                  t > 1 ? "are" : "is", t);
    MessageBoxA(ownerWindow(), longText, GLBProductName,
                MB_OK | MB_ICONINFORMATION);
    acknowledgeAll();
  }
  --mBusyDepth;
}
