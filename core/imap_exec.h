// zIMAPExec: the IMAP conversation of one check (RFC 9051 / RFC 3501): CAPABILITY, STARTTLS
// where the mailbox wants it, the login (an OAuth2 mailbox's AUTHENTICATE XOAUTH2 or
// OAUTHBEARER; else AUTHENTICATE PLAIN where the server offers it, else LOGIN with its strings
// quoted or sent as literals), EXAMINE of the folder (read-only, so
// that no \Seen flag changes), UID SEARCH ALL (UNSEEN for a mailbox that announces only unread
// messages), one UID FETCH of the headers and the start of
// the text of every new message, LOGOUT. Where the server offers IDLE (RFC 2177) the session
// stays connected after the check instead: an EXISTS or RECENT ends the IDLE, the new messages
// are searched and fetched as at a check's end, and IDLE begins again.
#pragma once

#include <cstdint>

#include "core/imap_reader.h"
#include "core/imap_strings.h"
#include "core/mail_session.h"

// What the server listed of itself in CAPABILITY, kept for one session.
struct zIMAPCapabilities {
  bool mStartTls = false;
  bool mLoginDisabled = false;
  bool mAuthPlain = false;
  bool mAuthXoauth2 = false;
  bool mAuthOauthbearer = false;
  bool mSaslIr = false;  // an initial response may go with AUTHENTICATE (RFC 4959)
  bool mIdle = false;
  zImapLiteralSupport mLiterals = zImapLiteralSupport::SyncOnly;

  // Reads the capability atoms of a CAPABILITY response or response code.
  void read(const zImapList& atoms);
};

// What the IMAP session waits for.
enum zIMAPState : int16_t {
  IMAP_IDLE,  // nothing: before the connect and after the end
  IMAP_GREETING,
  IMAP_CAPABILITY_SENT,
  IMAP_STARTTLS_SENT,
  IMAP_TLS_STARTING,  // the upgrade's handshake
  IMAP_LOGIN_SENT,    // LOGIN or AUTHENTICATE: a continuation or the outcome
  IMAP_EXAMINE_SENT,
  IMAP_SEARCH_SENT,
  IMAP_FETCH_SENT,
  IMAP_IDLE_COMMAND_SENT,  // IDLE's "+"
  IMAP_WAITING_FOR_MAIL,   // idling: the server's news of new mail
  IMAP_DONE_SENT,          // the tagged answer that ends the IDLE
  IMAP_LOGOUT_SENT  // the reply to LOGOUT, then the close
};

// The part of a new message's text fetched after its header: about what POP's TOP of 100
// lines gives.
const uint32_t IMAP_TEXT_PREVIEW_BYTES = 8000;

// Whether a folder name can be examined: it goes as a quoted string, so 7-bit text without
// CR, LF and NUL (a name beyond ASCII is written in modified UTF-7, RFC 3501 5.1.3). Empty
// is INBOX.
bool imapFolderSendable(const char* folder);

// An IDLE is ended and begun again after this many ticks: servers and the routers between
// drop an IDLE far sooner than the 29 minutes RFC 2177 allows.
const int32_t IMAP_IDLE_REISSUE_TICKS = 600;

class zIMAPExec : public zMailSession {
 public:
  explicit zIMAPExec(zMailServer* mailbox);
  ~zIMAPExec() override;

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;
  void endSession() override;
  void tick(uint32_t timerId) override;
  bool idling() const override;
  void stopIdling() override;
  // Queues a new message's UID for the UID FETCH; false once MAX_TOPS are queued.
  bool fetchMessage(uint32_t uid) override;

  zIMAPState mState;
  zIMAPCapabilities mCapabilities;
  // EXAMINE's answer: the folder's UIDVALIDITY and messages.
  uint32_t mUidValidity;
  uint32_t mExists;
  // The UIDs queued to fetch, ascending once the FETCH is sent, and which of them the server
  // has answered.
  uint32_t mFetchList[MAX_TOPS];
  bool mFetchAnswered[MAX_TOPS];
  int32_t mFetchCount;

 private:
  bool awaitsReply() const override;
  void answer(const zImapResponse& response);
  void answerUntagged(const zImapResponse& response);
  void answerTagged(const zImapResponse& response);
  // Sends "<tag> <text>\r\n" with the next tag; secret commands show traceText instead.
  void sendTagged(const char* text, const char* traceText = nullptr);
  void askCapabilities();
  void afterCapabilities();
  void startLogin();
  void sendLogin();
  // AUTHENTICATE with its response (a secret heap text, taken over): with the command where
  // the server offers SASL-IR, else after the server's "+".
  void sendAuthenticate(const char* mechanism, char* response);
  // A "+" during the login: the rest of a literal, or the SASL response held back; once all
  // was sent, the bearer mechanisms' answer to the server's error challenge, then the cancel.
  void continueLogin();
  void examine();
  void search();
  void fetchNew();
  // Whether a FETCH response of uid answers the UID FETCH: one of its UIDs, not answered
  // before. It is marked answered.
  bool answersFetch(uint32_t uid);
  // The server answered all the check asked: IDLE where it may, else LOGOUT.
  void checkAnswered();
  void startIdle();
  void sendDone();
  // The tagged answer to IDLE: the new mail fetched, the idle ended, or IDLE again.
  void idleEnded(bool ok);
  void logout();
  // Ends the check with status: the failure, then LOGOUT once.
  void failAndLogout(int16_t status);
  // Keeps a secret text (a command with the password) for the session; null frees it.
  void keepSecret(char* text);

  zImapReader mReader;
  char mTag[16];
  uint32_t mNextTag;
  bool mTlsStarted;
  bool mLogoutSent;
  // The login's bytes still to send after each continuation, and where each part ends: a
  // command with literals goes out part by part (a secret, wiped when freed).
  char* mpPending;
  int32_t mPendingLength;
  int32_t mPendingSent;
  int32_t mPendingStops[3];
  int32_t mPendingStopCount;
  int32_t mPendingStop;
  // The login's command as the trace shows it ("AUTHENTICATE PLAIN", "LOGIN"), and what
  // answers a challenge after the whole response: a bearer mechanism's answer to the
  // server's error, else nothing; then "*", once.
  char mLoginVerb[32];
  const char* mpSaslErrorReply;
  bool mSaslCancelled;
  // The UIDs UID SEARCH listed, in a block that grows as they come.
  uint32_t* mpUids;
  uint32_t mUidCount;
  uint32_t mUidCapacity;
  bool mFetchFailed;
  // While idling: the server told of new mail; the record asked the idle to end; ticks
  // since IDLE began.
  bool mNewMail;
  bool mStopIdle;
  int32_t mIdleTicks;
};
