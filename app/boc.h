// zBOC: the one controller. It owns the mailboxes and the new-mail preferences, is driven by
// the main window's one-second timer, runs the dialogs that change them and saves them;
// mailbox records reach it through GLBBoc as the zMailController it implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/mail_controller.h"
#include "platform/winapi.h"

class zAddressWatch;
class zMailServer;
class zMainWindow;
class zTokenClient;

enum { MAX_SERVERS = 50 };

// After a resume or an address change the first mailbox is checked this many seconds later
// (the network needs a moment to come back), the others in the seconds after it: one a
// second, or as many a second as spread them all over NETWORK_CHANGE_SPREAD_SECONDS.
const uint32_t NETWORK_CHANGE_FIRST_CHECK_SECONDS = 2;
const uint32_t NETWORK_CHANGE_SPREAD_SECONDS = 5;

// The most text the configuration file holds after its first byte. The reader takes all of
// it, and the writer writes no more, so what is saved is always read back whole. Fifty
// mailboxes fit whose four texts are each of the longest the dialogs take (2047 characters)
// and escaped throughout (4094 bytes): about 16,500 bytes a line, 825,000 for fifty.
const size_t CONFIG_MAX_BYTES = 1024 * 1024;

// What reading the configuration file found.
enum eConfigReading {
  CONFIG_READ = 0,     // read whole
  CONFIG_MISSING,      // there is none
  CONFIG_NOT_A_FILE,   // a directory, a pipe or a device stands at its name
  CONFIG_UNOPENED,     // it could not be opened
  CONFIG_UNREADABLE,   // reading it failed
  CONFIG_EMPTY,        // it holds nothing, or its first byte alone
  CONFIG_TOO_LARGE,    // larger than CONFIG_MAX_BYTES
  CONFIG_DAMAGED,      // cut short, or it holds nothing this reader knows
};
// The sentence that says what is wrong with the file (for CONFIG_READ, that nothing is).
const char* configReadingText(eConfigReading reading);

class zBOC final : public zMailController {
 public:
  // The program's directory is the one its executable lies in, unless programDir (UTF-8,
  // ending in a separator) names another; the settings are read from there.
  explicit zBOC(zMainWindow* mainWindow, const char* programDir = nullptr);
  ~zBOC();
  zBOC(const zBOC&) = delete;
  zBOC& operator=(const zBOC&) = delete;

  virtual void tick(uint32_t timerId);

  void parseCommandLine(const char* text);
  // The configuration file: true when one was read; what was found goes to mConfigReading.
  bool readConfig(const char* fileName);
  // The settings from the configuration file's bytes, as readConfig takes them once read:
  // true when they hold settings, what they held in mConfigReading.
  bool readSettings(const char* bytes, size_t length);
  // The configuration file's bytes for the settings held (enciphered when GLBEncryptConfig
  // says so); false, and no bytes, when they would not fit in the file. Writes nothing.
  bool settingsFile(std::string* bytes);
  int writeConfig();
  void addServer(zMailServer* mailbox);
  void newServer();
  void editCurrentServer();
  void deleteServer(int index);
  void editPreferences();
  void viewCurrentMessages();
  void showAbout();
  void toggleSuspendAll();
  void toggleSuspendCurrent();
  void checkAllNow();
  // The machine woke from sleep or its addresses changed: checks that were open end as
  // failed and are retried, and every mailbox not suspended is checked within a few
  // seconds, one a second or, with many, a few a second.
  void checkSoonAfterNetworkChange();
  // Opens the mail program mailbox names (app/mail_program.h); for null, that of the mailbox
  // whose new mail was told last, else of the first mailbox.
  void openMailProgram(zMailServer* mailbox);
  void acknowledgeCurrent();
  void acknowledgeAll();
  // The mailbox the menus and clicks act on (mCurrServer), or null when that names none.
  zMailServer* currentServer() const;
  // A record's shown state changed: repaint the main window.
  void serverChanged(zMailServer* mailbox) override;
  // A check ended while the mailbox has unacknowledged new mail.
  void notifyNewMessages(zMailServer* mailbox) override;
  // An OAuth2 mailbox's token, refreshed at its token endpoint (app/oauth_token_client.h).
  bool requestAccessToken(zMailServer* mailbox) override;
  void cancelAccessToken(zMailServer* mailbox) override;
  void checkEndedWhileIdling(zMailServer* mailbox) override;
  // Finishes the checks that have ended (their new mail told), as a tick would.
  void finishEndedChecks();

  // True while a tick or a notification of this controller is under way further up the
  // stack, so that it must not be destroyed yet.
  bool isBusy() const { return mBusyDepth > 0; }

  zMainWindow* mpMainWindow;
  zMailServer* mpServers[MAX_SERVERS];
  int16_t mNumServers;
  int16_t mNextServerId;
  int16_t mCurrServer;
  int32_t mReminderTime;

  // Whether the settings are saved when the controller ends; a caller that only reads them
  // (the command-line check) clears it.
  bool mSavesOnExit = true;
  // What the last reading of the settings found.
  eConfigReading mConfigReading = CONFIG_MISSING;

  // The user asked to exit while the controller was busy; the exit follows once it is not.
  int mExitPending = 0;

 private:
  // The main window as the owner of the controller's dialogs and message boxes; none
  // without one.
  HWND ownerWindow() const;
  // Ends a step begun with ++mBusyDepth: an exit asked for meanwhile follows once none is
  // under way.
  void leaveBusy();
  void readServerLine(const char* fields);
  // A mailbox's extension line (after its "X"): the settings it adds to the mailbox read
  // with that number.
  void readExtensionLine(const char* fields);
  // The preferences line (after its "P"): the preferences without a line of their own.
  void readPreferencesLine(const char* fields);
  // Settles the ids of the mailboxes read and loads their caches.
  void assignServerIds();
  // next, raised in the mailboxes' order past each id at or above it (ids from 1 to
  // INT16_MAX - 1 only).
  int16_t aboveServerIds(int16_t next) const;
  bool serverIdInUse(int16_t id, int before) const;
  // Tells the user that a save failed; returns 0, the result of a failed save.
  int reportFailedSave(const char* format, const char* fileName);
  void restoreIdleLook();
  // Whether the user is not to be disturbed now: the shell reports a presentation, a
  // full-screen program or "busy", or the clock is within the quiet hours.
  bool quietNow() const;
  // The new-mail box of mailbox, whose closing acknowledges all mail.
  void showNewMailBox(zMailServer* mailbox);
  // Shows the box a quiet time held back, once it is over.
  void showHeldBackBox();
  // The tray's look: the new-mail icon while new mail is shown there, else the attention
  // icon while a mailbox needs the user, else the idle one; the tip names the first mailbox
  // that needs the user, else tells the new mail. Given to the window only when it changed.
  void showTrayLook();
  // Deletes the removed mailboxes whose notification has returned.
  void deleteRemovedServers();

  int mBusyDepth = 0;
  // The preferences line's settings this version does not know, saved again as read.
  std::string mOtherPreferences;
  // The mailbox whose new-mail box a quiet time held back; 0 for none.
  int16_t mHeldBackBoxId = 0;
  // The id of the mailbox whose new mail was told last; 0 before any.
  int16_t mLastNotifiedId = 0;
  // The tray shows the last new mail (with the tip mNewMailTip) until it is acknowledged.
  bool mTrayShowsNewMail = false;
  char mNewMailTip[WORK_AREA_SIZE] = "";
  // The icon and tip last given to the tray; the window starts it with the idle ones.
  const char* mShownTrayIcon = nullptr;
  char mShownTip[WORK_AREA_SIZE] = "";
  // Watches for address changes while there is a main window (not for the command-line check).
  zAddressWatch* mpAddressWatch = nullptr;
  // The token requests under way; made with the controller, which saves after a rotation.
  zTokenClient* mpTokenClient = nullptr;
  // The file found at start could not be read back or held nothing known.
  bool mSetAsideBeforeSave = false;
  // Server.TW's bytes as this controller last read them whole or saved them: a save of the
  // same bytes leaves a file that still holds them as it is.
  std::string mSettingsAsKnown;
  // Mailboxes the user deleted while their notification was open; they go once it returns.
  zMailServer* mpRemoved[MAX_SERVERS] = {};
  int mNumRemoved = 0;
};
