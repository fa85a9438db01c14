// zMailServer: one mailbox's settings, the results of its last check, its seen-message
// cache and summary lines, and the session of a running check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/access_token.h"
#include "core/checked_mailbox.h"
#include "core/limits.h"
#include "core/mail_messages.h"
#include "core/mail_protocol.h"
#include "core/mailbox_lock.h"
#include "core/text_buffer.h"
#include "platform/tls_engine.h"

class zMailSession;
class zSummaryLines;

// MAILBOX_POP3 is kept as the settings file's flags field has it; the protocol is mpProtocol.
enum : uint16_t { MAILBOX_SUSPENDED = 0x8000, MAILBOX_POP3 = 0x4000 };
enum { POP2_PORT = 109, POP3_TLS_PORT = 995 };

// How a mailbox's connection is secured: not at all, upgraded with STLS after the
// greeting, or TLS from the first byte.
enum : int16_t { SECURITY_NONE = 0, SECURITY_STLS = 1, SECURITY_TLS = 2 };

// CHECK_IDLING: the check ended well and its session stays connected, told of new mail by
// the server (IMAP IDLE); no other check starts until it ends.
enum : int16_t { CHECK_IDLE = 0, CHECK_RUNNING = 1, CHECK_ENDED = 2, CHECK_NOTIFYING = 3, CHECK_IDLING = 4 };

enum : int16_t {
  STATUS_IDLE = 0,
  STATUS_FINDING_SERVER = 101,
  STATUS_CONNECTING = 201,
  STATUS_CONNECTED = 202,
  STATUS_LOGGED_IN = 203,
  STATUS_GOT_MESSAGE_INFO = 204,
  STATUS_GOT_UIDL = 205,
  STATUS_GOT_HEADERS = 206,
  STATUS_LOGGED_OUT = 207,
  STATUS_CLOSED = 208,
  STATUS_GOT_UIDS = 209,
  STATUS_WAITING_FOR_MAIL = 210,
  STATUS_RESOLVE_FAILED = 301,
  STATUS_CONNECT_FAILED = 302,
  STATUS_LOGIN_FAILED = 303,
  STATUS_TOP_FAILED = 304,
  STATUS_LOGOUT_FAILED = 305,
  STATUS_TIMED_OUT = 306,
  STATUS_UIDL_FAILED = 307,
  STATUS_MAILBOX_BUSY = 308,
  STATUS_CERT_UNTRUSTED = 309,
  STATUS_CERT_NAME = 310,
  STATUS_CERT_EXPIRED = 311,
  STATUS_TLS_FAILED = 312,
  STATUS_NO_STLS = 313,
  STATUS_CACHE_NOT_A_FILE = 314,
  STATUS_CERT_PIN = 315,
  STATUS_SECRET_UNREADABLE = 316,
  STATUS_SIGN_IN_AGAIN = 317,
  STATUS_FOLDER_FAILED = 318,
  STATUS_SEARCH_FAILED = 319,
  STATUS_FETCH_FAILED = 320
};

// The area the name of one of a mailbox's files is made in.
enum { MAILBOX_FILE_NAME_SIZE = 32 };

// The area a number field is copied into before it is read.
enum { FIELD_NUMBER_AREA = 256 };
enum { PIN_TEXT_SIZE = TLS_PIN_SIZE };

class zMailServer : public zCheckedMailbox {
 public:
  zMailServer();
  virtual ~zMailServer();
  zMailServer(const zMailServer&) = delete;
  zMailServer& operator=(const zMailServer&) = delete;

  void setStatus(int16_t code) override;
  // The status's text; an idling mailbox's tells when its server last spoke:
  // "Waiting for new mail (last contact 14:05)".
  const char* getStatusText() const;
  // Whether the user must act: a check suspended the mailbox (its status is one that
  // suspends), or, not suspended, its checks have failed for longer than
  // ATTENTION_AFTER_FAILING_SECONDS.
  bool needsAttention(uint32_t now) const;
  // Why it needs attention: the status that suspended it, else that of the last failed check
  // (not the progress of a retry under way).
  const char* attentionText() const;
  void setSuspended(int flag);
  // Keeps a copy of the certificate a check was refused for; null forgets the last one.
  void rememberRefusedCertificate(const zCertificateDetails* certificate);
  // The user lets a suspended mailbox be checked again. Its cached address is forgotten, so
  // that the next check looks the name up again rather than returning to the server that
  // refused it.
  void liftSuspension();
  // The password as the user typed it in Mailbox Settings: a password that could not be read
  // from the settings gives way to one entered.
  void enterPassword(const char* password);
  // The stored password could not be unprotected: stored is kept as it was read, to be saved
  // unchanged, and the mailbox waits for the password to be entered again.
  void keepUnreadableSecret(const char* stored);
  // The controller's answer to the token request of an OAuth2 mailbox, or the end of a sign-in
  // in Mailbox Settings (core/access_token.h).
  void takeAccessToken(const zTokenAnswer& answer);
  // The sign-in settings were edited: a token request still out is cancelled and the access
  // token forgotten, so that the next check asks for one of the new settings.
  void forgetAccessToken() override;
  // Whether its checks log in with an access token: OAuth2 on POP3 or IMAP (POP2 has no SASL,
  // so a POP2 mailbox logs in with its password whatever the setting says).
  bool usesOAuth2() const;
  void setCheckInterval(int16_t seconds);
  void setMessageCount(int32_t count) override;
  void addNewMessages(int32_t count);
  void acknowledge();
  void scheduleNextCheck(int ok);
  // The idling session was told of new mail: the record takes its turn as at a check's start
  // (the lock, a cache the other program wrote), once the last check's news was given. False
  // when the other program holds the turn.
  bool resumeCheckWhileIdling();
  // A check that has ended is finished (its new mail told) now rather than at the next tick;
  // for the controller, outside the session's own calls.
  void finishEndedCheck();
  // The machine woke or its addresses changed: a running check is abandoned (and retried),
  // and a mailbox not suspended is due after delay seconds, its cached address forgotten.
  void recheckAfterNetworkChange(uint32_t delay);
  void tick(uint32_t timerId);

  // The protocol the mailbox is checked with; its seen state is read from that protocol's file.
  void setProtocol(const zMailProtocol* protocol);

  // Seen-message cache, header list and summary lines.
  int isSeenId(const char* id);
  // The server's ids become the cache, written at once when they changed it.
  int takeServerIds(const char* ids, zMessageFetch* fetch) override;
  uint32_t seenStateLength() const override;
  void addMessageHeader(const char* text) override;
  // Counts a header text just added and lets the oldest go while the texts pass the budget.
  void keepHeaderBudget(size_t added);
  const char* getSummaryLine(int32_t index, int32_t* length);
  void loadSeenIds();
  // The cache as the settings are saved (at exit): 1 when it was written, or when it did
  // not need to be, its file holding it already or the other program having written a newer one.
  int saveSeenIds();
  // Writes the cache as it is in memory; 1 when the file was written.
  int writeSeenIds();
  void deleteSeenIds();
  // Takes the cache on disk in place of the one in memory when another program (the
  // command-line check) wrote it since this record last read or wrote it; 1 when it did.
  // diskAsLastKnown, when given, tells whether the file holds the cache as last read or written.
  int adoptChangedSeenIds(bool* diskAsLastKnown = nullptr);
  // The running check's cache, from the disk under the check's lock: once its connect is
  // under way, or at the latest before the server's ids are compared with it.
  void adoptSeenIdsOfCheck();
  // "<kind>%04x.tw" from mId: the mailbox's files are its cache (the kind its protocol's
  // seen state names: "uidl" for POP), its unacknowledged mail ("newm",
  // core/unacknowledged_mail.h) and its lock ("lock", core/mailbox_lock.h).
  void mailboxFileName(const char* kind, char* name, int size) const;
  // The cache's name from mId ("uidl%04x.tw" for POP): a program file (core/program_files.h).
  void seenIdsFileName(char* name, int size) const;

  // The end of a check: the session deleted unless it idles, the news given to the user.
  void finishCheck();

  // The unacknowledged new mail in its file: written when a check changed it (removed when
  // there is none), and brought back at the program's start into the count, the summaries
  // and the viewer's rows, without a notification. 1 when written.
  int saveUnacknowledged();
  void loadUnacknowledged();

  // Replaces one of the owned texts by a heap copy of value (null clears it).
  static void replaceText(char** text, const char* value);

  char* mpUserName;
  char* mpServerName;
  char* mpPassword;
  char* mpSoundFile;
  // What "Open Mail Program" opens for this mailbox, as the user typed it in Advanced: a URL
  // or a program's command line; null or empty for the system's mail program.
  char* mpOpenWith = nullptr;
  uint32_t mServerAddress;
  int16_t mPort;
  int16_t mCheckInterval;
  uint16_t mFlags;
  int16_t mId;
  int16_t mSecurity;
  // Read from the settings file (or given by the port in a file that names none), never
  // derived from the port afterwards.
  const zMailProtocol* mpProtocol;
  // The folder an IMAP mailbox examines; null or empty for INBOX.
  char* mpFolder = nullptr;
  // An IMAP mailbox announces only messages without \Seen ("announce only unread messages").
  bool mUnreadOnly = false;
  // The SHA-256 of the one server certificate this mailbox accepts, as 64 lowercase hex
  // digits; empty when the certificate is checked against the system's roots and the name.
  char mPin[PIN_TEXT_SIZE];
  // The certificate the last check refused (its sha256 "" when that check refused none),
  // shown in Mailbox Settings with the choice to pin it; kept in memory only.
  zCertificateDetails mRefusedCertificate;
  uint32_t mNextCheckTime;
  int32_t mMessageCount;
  int32_t mNewCount;
  int16_t mCheckState;
  zMailSession* mpSession;
  // The cache: the protocol's seen state as its file holds it (core/seen_state.h).
  zBuffer* mpSeenIds;
  // The summary lines, read newest first through getSummaryLine.
  zSummaryLines* mpSummaries;
  zMailMessages mMessages;
  int16_t mStatus;
  // When the server of the running or idling session last sent anything; 0 before it did.
  uint32_t mLastContact = 0;
  // The status text with its time, made by getStatusText.
  mutable char mStatusLine[64] = {};
  // The outcome of the last check that ended, as scheduleNextCheck was told it.
  bool mLastCheckOk;
  // When the first of the failed checks since the last good one ended; 0 while none failed.
  uint32_t mFailingSince = 0;
  // The status the last failed check ended with.
  int16_t mFailedStatus = STATUS_IDLE;
  // The cache file is read but never written (a check that must leave it as it is).
  bool mCacheReadOnly;
  // What stands at the cache's name is no regular file (a directory, a pipe, a device): the
  // mailbox is not checked, so that it neither waits on it nor announces all its mail again.
  bool mCacheNotAFile = false;
  // The stored password this user on this computer could not unprotect (null when there is
  // none), and whether the mailbox was suspended for it alone (a suspension the file does
  // not keep, so that the file moved back is checked as before).
  char* mpUnreadableSecret = nullptr;
  bool mSuspendedForSecret = false;
  // The protected form of the password as last read or saved, saved again while it still
  // holds the same password, so that a save of unchanged settings writes the same file.
  char* mpStoredPassword = nullptr;
  // The settings of the mailbox's extension line that this version does not know, as read,
  // saved again unchanged (null for none).
  char* mpOtherSettings = nullptr;
  // How the mailbox signs in (saved), the OAuth2 access token (memory only), and whether a
  // token request is out, the due check waiting for its answer.
  zOAuthSettings mOAuth;
  zAccessToken mAccessToken;
  bool mTokenRequested = false;
  // Bytes of header text held in mMessages, and the oldest entry that still holds its text.
  uint32_t mHeaderBytes;
  int32_t mOldestHeld;
  // The first entry of mMessages fetched since the user last acknowledged.
  int32_t mFirstUnacknowledged;
  // Whether a check whose server offers IDLE may stay connected after it; the command-line
  // check, which ends with its checks, never idles.
  bool mMayIdle = true;
  // The new count when the running check began.
  int32_t mNewCountAtCheck;
  // Held from the start of a check to its end, and while the cache is written.
  zMailboxLock mLock;
  // The fingerprint of the cache as this record last read or wrote it (cacheFingerprint);
  // 0 until it has done either.
  uint64_t mCacheFingerprint;
  // The running check holds the lock and has not yet read the cache the disk holds.
  bool mSeenIdsToAdopt = false;
};

// The text of a status code, as the status column shows it.
const char* statusText(int16_t status);

// Whether a check that ends with this status suspends its mailbox: a refused login or
// certificate, or a password that must be entered again, which the user must look at.
bool statusSuspendsMailbox(int16_t status);

// A 64-bit hash of the bytes of a cache as it is held: equal fingerprints are the same cache.
uint64_t cacheFingerprint(const zBuffer* cache);

// Fields of a comma-separated mailbox line, numbered from 0.
const char* fieldStart(const char* text, int n);
// Copies field n up to the first ",", CR, LF or NUL, cut to fit size bytes (a work area
// unless given) with its NUL.
void copyField(const char* text, int n, char* destination, int size = WORK_AREA_SIZE);
// The decimal number of field n, read from that field alone and taken modulo 2^32 as the
// settings file is read (core/decimal.h); 0 without the field.
long fieldAsLong(const char* text, int n);

// "None", "STLS" or "TLS", as the settings file stores a security mode.
const char* securityName(int16_t security);
// The mode stored in field n; without one, TLS on POP3_TLS_PORT and none elsewhere.
int16_t securityFromField(const char* text, int n, int16_t port);
// A certificate fingerprint as a user writes it: 64 hex digits, with or without colons and
// blanks between them, into pin as 64 lowercase digits; the line `openssl x509 -fingerprint
// -sha256` prints ("sha256 Fingerprint=" or "SHA256 Fingerprint=" before the digits) is taken
// too. An empty text is no pin (pin ""). False, with pin untouched, for anything else.
bool parsePin(const char* text, char* pin);

// A mailbox's account as the program shows it and the command line names it: "user@server".
// The user name may be a whole address with an "@" of its own and the server never holds one,
// so the last "@" divides the two.
void accountName(const zMailServer* mailbox, char* text, size_t size);
// Whether name, split at its last "@", is this mailbox's user name and server.
bool namesAccount(const zMailServer* mailbox, const char* name);
