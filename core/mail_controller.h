// zMailController: the controller as the mailbox records and the dialogs see it. This is the
// one place where the program's code calls upward: a record reports to the controller that
// holds it through GLBBoc, and the controller (zBOC in app/) implements this interface, so
// the core never includes a header from above it.
#pragma once

#include <cstdint>

#include "core/limits.h"

class zMailServer;

// Bits of the controller's flag word mFlags.
enum : uint16_t {
  BOC_SUSPEND_ALL = 0x8000,
  BOC_SHOW_MESSAGE_BOX = 0x4000,
  BOC_SOUND = 0x2000,
  BOC_SET_TITLE = 0x1000,
  BOC_UPDATE_TRAY_TIP = 0x0800,
  BOC_TO_FOREGROUND = 0x0400,
  BOC_ONLY_IF_CONNECTED = 0x0200
};

const uint16_t BOC_DEFAULT_FLAGS = 0x7C00;

// The new-mail preferences the Preferences dialog edits, with the defaults of a first run.
// Every controller, the tests' included, starts from these.
struct zPreferences {
  uint16_t mFlags = BOC_DEFAULT_FLAGS;
  uint32_t mRetryPeriod = RETRY_PERIOD_DEFAULT;  // seconds until a failed check is retried
  int32_t mReminderPeriod = 600;  // seconds between reminder tunes; 0: no reminder
  char mReminderTune[REMINDER_TUNE_MAX_LENGTH + 1] = "chimes.wav";
  // The quiet hours, in minutes of the local day: from mQuietFrom up to mQuietTo, across
  // midnight when it is the smaller; -1 for none.
  int16_t mQuietFrom = -1;
  int16_t mQuietTo = -1;
};

class zMailController : public zPreferences {
 public:
  // A record's shown state changed (its status, counts or suspension). Called on the
  // program's thread from inside the record's own operations; the controller repaints and
  // returns. It must not delete the record.
  virtual void serverChanged(zMailServer* mailbox) = 0;

  // A check of the record ended with unacknowledged new mail; the record's mCheckState is
  // CHECK_NOTIFYING until this returns. The controller may run a modal message box here, so
  // ticks (of this record too) are dispatched before it returns; it may take the record out
  // of its list but deletes it only after the record has left CHECK_NOTIFYING.
  virtual void notifyNewMessages(zMailServer* mailbox) = 0;

  // An OAuth2 mailbox needs an access token before its check (core/access_token.h has the
  // whole exchange): true when a request to its token endpoint is under way, answered later
  // through mailbox->takeAccessToken on this thread, never inside this call; false when none
  // could be started, which the record takes as an unreachable endpoint. A controller
  // without a token client starts none.
  virtual bool requestAccessToken(zMailServer* mailbox) {
    (void)mailbox;
    return false;
  }
  // The record is deleted or its sign-in changed: a request still out for it is dropped and
  // never answered.
  virtual void cancelAccessToken(zMailServer* mailbox) { (void)mailbox; }

  // An idling record's check ended inside its session's answer, where nothing may be told
  // yet: the controller has it told soon, from its own message loop, through
  // mailbox->finishEndedCheck, rather than at the next tick up to a second later. A
  // controller that does not has it told at the next tick.
  virtual void checkEndedWhileIdling(zMailServer* mailbox) { (void)mailbox; }

 protected:
  zMailController() = default;
  ~zMailController() = default;
};

// The one controller while it exists: set by its constructor, cleared by its destructor.
// Records read it on every tick and tolerate its absence (no controller: nothing is
// reported, checks retry after the default retry period and no flag is set).
extern zMailController* GLBBoc;
