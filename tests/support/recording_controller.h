// A controller for tests of the core, in place of the real one (which needs the main window
// and the settings file): the records reach it through GLBBoc as they reach the real one. It
// starts from the same preferences, ticks the mailboxes it holds, and records what the
// records asked of it in controllerLog().
#pragma once

#include <functional>
#include <vector>

#include "core/access_token.h"
#include "core/mail_controller.h"

struct zControllerLog {
  int serverChanged = 0;
  std::vector<zMailServer*> notified;
  std::function<void(zMailServer*)> onNotify;  // runs inside notifyNewMessages
  // Token requests as the records asked them, oldest first, until answered or cancelled.
  std::vector<zMailServer*> tokenRequests;
  std::vector<zMailServer*> tokenCancels;
  // Idling records whose ended check is to be finished soon, as they asked.
  std::vector<zMailServer*> finishSoon;
  // false: requestAccessToken starts none, as a controller without a token client.
  bool startsTokenRequests = true;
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
  bool requestAccessToken(zMailServer* mailbox) override;
  void cancelAccessToken(zMailServer* mailbox) override;
  void checkEndedWhileIdling(zMailServer* mailbox) override;
  // Answers the oldest request still out, as the real controller does later on the message
  // loop; false when none is out.
  bool answerTokenRequest(const zTokenAnswer& answer);

  std::vector<zMailServer*> mpServers;
};
