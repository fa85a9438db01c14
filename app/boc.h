// zBOC: the one controller. It owns the mailboxes and the new-mail preferences and is
// driven by the main window's one-second timer; mailbox records reach it through GLBBoc.
#pragma once

#include <cstdint>

class zMailServer;
class zMainWindow;

enum { MAX_SERVERS = 50 };

// Bits of zBOC::mFlags.
enum : uint16_t {
  BOC_SUSPEND_ALL = 0x8000,
  BOC_SHOW_MESSAGE_BOX = 0x4000,
  BOC_SOUND = 0x2000,
  BOC_SET_TITLE = 0x1000,
  BOC_UPDATE_TRAY_TIP = 0x0800,
  BOC_TO_FOREGROUND = 0x0400,
  BOC_ONLY_IF_CONNECTED = 0x0200
};

class zBOC {
 public:
  explicit zBOC(zMainWindow* mainWindow);
  ~zBOC();
  zBOC(const zBOC&) = delete;
  zBOC& operator=(const zBOC&) = delete;

  virtual void tick(uint32_t timerId);

  // A record's shown state changed: repaint the main window.
  void serverChanged(zMailServer* mailbox);
  // A check ended while the mailbox has unacknowledged new mail.
  void notifyNewMessages(zMailServer* mailbox);

  zMainWindow* mpMainWindow;
  zMailServer* mpServers[MAX_SERVERS];
  int16_t mNumServers;
  int16_t mNextServerId;
  uint16_t mFlags;
  int16_t mCurrServer;
  uint32_t mRetryPeriod;
  int32_t mReminderPeriod;
  int32_t mReminderTime;
  char mReminderTune[256];
};

extern zBOC* GLBBoc;
