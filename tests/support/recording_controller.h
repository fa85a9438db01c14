// A controller for tests of the core, in place of the real one (which needs the main window
// and the settings file): the records reach it through GLBBoc as they reach the real one. It
// starts from the same preferences, ticks the mailboxes it holds, and records what the
// records asked of it in controllerLog().
#pragma once

#include <functional>
#include <vector>

#include "core/mail_controller.h"

struct zControllerLog {
  int serverChanged = 0;
  std::vector<zMailServer*> notified;
  std::function<void(zMailServer*)> onNotify;  // runs inside notifyNewMessages
};

// The log of the recording controller made last; a new one starts it afresh.
zControllerLog& controllerLog();

class zRecordingController final : public zMailController {
 public:
  zRecordingController();
  ~zRecordingController();
  zRecordingController(const zRecordingController&) = delete;
  zRecordingController& operator=(const zRecordingController&) = delete;

  // Ticks each mailbox it holds, as the real controller's tick does.
  void tick(uint32_t timerId);
  void addServer(zMailServer* mailbox);

  void serverChanged(zMailServer* mailbox) override;
  void notifyNewMessages(zMailServer* mailbox) override;

  std::vector<zMailServer*> mpServers;
};
