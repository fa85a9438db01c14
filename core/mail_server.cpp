// The mailbox record: settings, status, counters and the once-a-second check cycle.
#include "core/mail_server.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/clock.h"
#include "core/limits.h"
#include "core/decimal.h"
#include "core/mail_controller.h"
#include "core/mail_session.h"
#include "core/summary_lines.h"
#include "net/socket_startup.h"

// Null while there is no controller, and each use in this file checks for that. A mailbox then
// still checks itself, with no suspend-all flag and RETRY_PERIOD_DEFAULT, but nobody is told of
// changes and no access token can be requested.
zMailController* GLBBoc = nullptr;

namespace {

// The three tables are indexed by the status code less its hundred, so their order must follow the
// STATUS_ values: STATUS_CERT_PIN is 315 and reads entry 15 of kStatusTexts3xx. A new status needs
// its text at the matching place.
const char* const kStatusTexts1xx[] = {"None", "Finding server"};
const char* const kStatusTexts2xx[] = {"None",
                                       "Connecting to server",
                                       "Connected to server",
                                       "Logged in to mailbox",
                                       "Retreived message information",
                                       "Retreived UIDL information",
                                       "Retreived Header information",
                                       "Logged out of mailbox successfully",
                                       "Connection Closed",
                                       "Retrieved the folder's UIDs",
                                       "Waiting for new mail"};
const char* const kStatusTexts3xx[] = {"None",
                                       "Failed to resolve server address",
                                       "Failed to connect to server",
                                       "Password or User incorrect",
                                       "Failed to retreived message information (TOP)",
                                       "Failed to log out of mailbox successfully",
                                       "Request timed out.",
                                       "Failed to retreived message information (UIDL)",
                                       "Mailbox probably busy",
                                       "Certificate not trusted",
                                       "Certificate name mismatch",
                                       "Certificate expired",
                                       "TLS handshake failed",
                                       "Server does not offer STLS",
                                       "Seen-message cache is not a regular file",
                                       "Certificate does not match the pinned one",
                                       "Password must be entered again",
                                       "Sign in again",
                                       "Failed to open the folder (EXAMINE)",
                                       "Failed to list the folder's messages (UID SEARCH)",
                                       "Failed to retrieve new messages (UID FETCH)"};

// N is deduced from the table itself, so a code inside a hundred but past its last text, such as
// 250, gives "Idle" instead of reading beyond the array.
template <size_t N>
const char* tableText(const char* const (&table)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : "Idle";
}

// The machine counts as connected with an address outside 127.0.0.0/8; the first octet is
// the lowest byte of the address as it lies in memory.
bool isNetworkAddress(uint32_t address) {
  const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address);
  return address != 0 && octets[0] != 127;
}

}  // namespace

// mpSeenIds and mpSummaries are allocated without throwing and may stay null, so code using them
// has to test them first. The text pointers start as null because replaceText deletes what it
// finds there.
zMailServer::zMailServer()
    : mpUserName(nullptr),
      mpServerName(nullptr),
      mpPassword(nullptr),
      mpSoundFile(nullptr),
      mServerAddress(0),
      mPort(110),
      mCheckInterval(CHECK_INTERVAL_DEFAULT_SECONDS),
      mFlags(MAILBOX_POP3),
      mId(0),
      mSecurity(SECURITY_NONE),
      mpProtocol(&POP3_PROTOCOL),
      mPin(),
      mRefusedCertificate(),
      mNextCheckTime(0),
      mMessageCount(0),
      mNewCount(0),
      mCheckState(CHECK_IDLE),
      mpSession(nullptr),
      mpSeenIds(new (std::nothrow) zBuffer),
      mpSummaries(new (std::nothrow) zSummaryLines(MAILBOX_SUMMARY_BUDGET)),
      mMessages(10),
      mStatus(STATUS_IDLE),
      mLastCheckOk(false),
      mCacheReadOnly(false),
      mHeaderBytes(0),
      mOldestHeld(0),
      mFirstUnacknowledged(0),
      mNewCountAtCheck(0),
      mCacheFingerprint(0) {
  replaceText(&mpSoundFile, "chimes.wav");
  if (mpSeenIds != nullptr) mpSeenIds->init("");
}

zMailServer::~zMailServer() {
  // An outstanding token request is cancelled first, so that its answer does not come to a mailbox
  // that is gone.
  if (mTokenRequested && GLBBoc != nullptr) GLBBoc->cancelAccessToken(this);
  delete mpSession;
  delete mpSeenIds;
  delete mpSummaries;
  delete[] mpUserName;
  delete[] mpServerName;
  delete[] mpPassword;
  delete[] mpSoundFile;
  delete[] mpOpenWith;
  delete[] mpUnreadableSecret;
  delete[] mpStoredPassword;
  delete[] mpOtherSettings;
  delete[] mpFolder;
}

// The old text is freed before value is read, so value must not point into *text. When the
// allocation fails *text stays null, the same as a cleared text.
void zMailServer::replaceText(char** text, const char* value) {
  delete[] *text;
  *text = nullptr;
  if (value == nullptr) return;
  size_t length = std::strlen(value);
  *text = new (std::nothrow) char[length + 1];
  if (*text != nullptr) std::memcpy(*text, value, length + 1);
}

// The code is stored before the suspension, because setSuspended already notifies the controller
// and that call should find the new status. A status can only set the suspension here; a later
// good one does not lift it.
void zMailServer::setStatus(int16_t code) {
  mStatus = code;
  if (statusSuspendsMailbox(code)) setSuspended(1);
  if (GLBBoc != nullptr) GLBBoc->serverChanged(this);
}

bool statusSuspendsMailbox(int16_t status) {
  return status == STATUS_LOGIN_FAILED || status == STATUS_CERT_UNTRUSTED || status == STATUS_CERT_NAME ||
         status == STATUS_CERT_EXPIRED || status == STATUS_CERT_PIN || status == STATUS_SECRET_UNREADABLE ||
         status == STATUS_SIGN_IN_AGAIN;
}

bool zMailServer::needsAttention(uint32_t now) const {
  // A mailbox the user suspended keeps its former status, so it asks for attention only if that
  // status is itself one that suspends.
  if (mFlags & MAILBOX_SUSPENDED) return statusSuspendsMailbox(mStatus);
  return mFailingSince != 0 && now - mFailingSince > ATTENTION_AFTER_FAILING_SECONDS;
}

const char* statusText(int16_t status) {
  if (status >= 200 && status <= 299) return tableText(kStatusTexts2xx, status - 200);
  if (status >= 300 && status <= 399) return tableText(kStatusTexts3xx, status - 300);
  if (status >= 100 && status <= 199) return tableText(kStatusTexts1xx, status - 100);
  return "Idle";
}

// The time is added only while waiting for mail with a known last contact. That text lives in
// mStatusLine and is overwritten by the next such call, so a caller that keeps it must copy it.
const char* zMailServer::getStatusText() const {
  if (mStatus != STATUS_WAITING_FOR_MAIL || mLastContact == 0) return statusText(mStatus);
  std::time_t contact = static_cast<std::time_t>(mLastContact);
  std::tm* local = std::localtime(&contact);
  if (local == nullptr) return statusText(mStatus);
  std::snprintf(mStatusLine, sizeof mStatusLine, "%s (last contact %02d:%02d)", statusText(mStatus), local->tm_hour,
                local->tm_min);
  return mStatusLine;
}

const char* zMailServer::attentionText() const {
  return statusText((mFlags & MAILBOX_SUSPENDED) ? mStatus : mFailedStatus);
}

void zMailServer::rememberRefusedCertificate(const zCertificateDetails* certificate) {
  if (certificate != nullptr)
    mRefusedCertificate = *certificate;
  else
    mRefusedCertificate = zCertificateDetails();
}

void zMailServer::setSuspended(int flag) {
  if (flag)
    mFlags |= MAILBOX_SUSPENDED;
  else
    mFlags &= static_cast<uint16_t>(~MAILBOX_SUSPENDED);
  if (GLBBoc != nullptr) GLBBoc->serverChanged(this);
}

void zMailServer::liftSuspension() {
  // The flag has to be tested before setSuspended clears it. A mailbox that was not suspended
  // keeps its cached address.
  if (mFlags & MAILBOX_SUSPENDED) mServerAddress = 0;
  setSuspended(0);
}

void zMailServer::enterPassword(const char* password) {
  replaceText(&mpPassword, password);
  // An empty entry leaves the unreadable secret in place, so it can still be saved unchanged.
  if (mpUnreadableSecret == nullptr || password == nullptr || password[0] == '\0') return;
  replaceText(&mpUnreadableSecret, nullptr);
  mSuspendedForSecret = false;
  // Only the status is reset; the suspension stays until liftSuspension or setSuspended(0).
  if (mStatus == STATUS_SECRET_UNREADABLE) setStatus(STATUS_IDLE);
}

void zMailServer::keepUnreadableSecret(const char* stored) {
  replaceText(&mpUnreadableSecret, stored);
  replaceText(&mpPassword, "");
  // This must be read before setStatus, which suspends the mailbox for STATUS_SECRET_UNREADABLE.
  // Taken afterwards, it would be false every time.
  mSuspendedForSecret = (mFlags & MAILBOX_SUSPENDED) == 0;
  setStatus(STATUS_SECRET_UNREADABLE);
}

// Handles both the answer a due check waits for and a sign-in made outside a check;
// mTokenRequested tells them apart. After a granted token nothing is rescheduled: the due time is
// still past, so a later tick finds the token usable and goes on with the check.
void zMailServer::takeAccessToken(const zTokenAnswer& answer) {
  bool requested = mTokenRequested;
  mTokenRequested = false;
  if (answer.mOutcome == TOKEN_GRANTED) {
    // The rotated refresh token replaces the old one, which the endpoint no longer takes.
    if (answer.mpRefreshToken != nullptr && answer.mpRefreshToken[0] != '\0')
      replaceText(&mOAuth.mpRefreshToken, answer.mpRefreshToken);
    if (mAccessToken.keep(answer.mpAccessToken, answer.mExpiresIn, currentTime()) &&
        mStatus == STATUS_SIGN_IN_AGAIN) {
      setStatus(STATUS_IDLE);
      liftSuspension();
    }
    // Without memory for the token the check waits for the retry period.
    if (mAccessToken.mpToken == nullptr && requested) scheduleNextCheck(0);
    return;
  }
  // A failed sign-in outside a check's request leaves the mailbox as it was.
  if (!requested) return;
  mAccessToken.forget();
  // STATUS_SIGN_IN_AGAIN suspends the mailbox through setStatus, while any other failure is
  // retried. The status is set first because scheduleNextCheck copies it into mFailedStatus.
  setStatus(answer.mOutcome == TOKEN_SIGN_IN_AGAIN ? STATUS_SIGN_IN_AGAIN : STATUS_CONNECT_FAILED);
  scheduleNextCheck(0);
}

void zMailServer::forgetAccessToken() {
  if (mTokenRequested && GLBBoc != nullptr) GLBBoc->cancelAccessToken(this);
  mTokenRequested = false;
  mAccessToken.forget();
}

bool zMailServer::usesOAuth2() const { return mOAuth.mSignIn == SIGN_IN_OAUTH2 && mpProtocol->mOAuth2; }

void zMailServer::setCheckInterval(int16_t seconds) {
  // The due time moves by the change, but never below 0: a mailbox that was never checked
  // (due time 0) stays due instead of wrapping to the far future.
  int64_t next = static_cast<int64_t>(mNextCheckTime) + seconds - mCheckInterval;
  if (next < 0) next = 0;
  if (next > UINT32_MAX) next = UINT32_MAX;
  mNextCheckTime = static_cast<uint32_t>(next);
  mCheckInterval = seconds;
}

// A server's count below zero (a broken or hostile reply) is no messages.
void zMailServer::setMessageCount(int32_t count) { mMessageCount = count < 0 ? 0 : count; }

void zMailServer::addNewMessages(int32_t count) { mNewCount += count; }

void zMailServer::acknowledge() {
  // Read before the count is cleared, so the file is touched only when there was something to
  // acknowledge.
  bool had = mNewCount > 0;
  mNewCount = 0;
  if (mpSummaries != nullptr) mpSummaries->clear();
  // Headers added from now on start at this index and count as unacknowledged; the older rows stay
  // in the list.
  mFirstUnacknowledged = mMessages.mCount;
  if (had) saveUnacknowledged();
}

// Ends a check, or puts off one that could not start. The session is not deleted here: the state
// becomes CHECK_ENDED and finishCheck cleans up at the next tick or through finishEndedCheck.
// Callers set the final status beforehand, since a failure records it for attentionText.
void zMailServer::scheduleNextCheck(int ok) {
  mLastCheckOk = ok != 0;
  uint32_t now = currentTime();
  if (ok) {
    mFailingSince = 0;
  } else {
    mFailedStatus = mStatus;
    // 0 means that no check is failing, so a clock reading of 0 is stored as 1. Later failures
    // keep the time of the first.
    if (mFailingSince == 0) mFailingSince = now != 0 ? now : 1;
  }
  // An idle that ended well ended because its interval had passed: the full check is due.
  bool idleEnded = mCheckState == CHECK_IDLING && ok;
  if (mCheckState == CHECK_RUNNING || mCheckState == CHECK_IDLING) mCheckState = CHECK_ENDED;
  mSeenIdsToAdopt = false;
  // The turn is given up as soon as the check ends, before its news is told, so an open
  // notification does not hold up the other program.
  mLock.release();
  uint32_t retry = GLBBoc != nullptr ? GLBBoc->mRetryPeriod : RETRY_PERIOD_DEFAULT;
  // With now at 5000 and an interval of 600 the next check is due at 5600; a failed one uses the
  // retry period instead. After an ended idle the due time is now, which tick passes a second
  // later.
  mNextCheckTime = idleEnded ? now : now + (ok ? static_cast<uint32_t>(mCheckInterval) : retry);
}

void zMailServer::finishEndedCheck() {
  if (mCheckState == CHECK_ENDED) finishCheck();
}

// A session that began idling may still be in CHECK_ENDED; finishCheck then tells the last news
// and moves the state to CHECK_IDLING. If the lock is taken by the other program, the state stays
// as it was and the caller may try again.
bool zMailServer::resumeCheckWhileIdling() {
  if (mCheckState == CHECK_ENDED) finishCheck();
  if (mCheckState != CHECK_IDLING) return false;
  if (!mCacheReadOnly) {
    char lockName[MAILBOX_FILE_NAME_SIZE];
    mailboxFileName("lock", lockName, sizeof lockName);
    if (!mLock.take(lockName)) return false;
    adoptChangedSeenIds();
  }
  // finishCheck compares against this count to see whether the resumed check changed anything
  // worth saving.
  mNewCountAtCheck = mNewCount;
  mCheckState = CHECK_RUNNING;
  return true;
}

void zMailServer::recheckAfterNetworkChange(uint32_t delay) {
  if ((mCheckState == CHECK_RUNNING || mCheckState == CHECK_IDLING) && mpSession != nullptr) mpSession->abandon();
  if (mFlags & MAILBOX_SUSPENDED) return;
  mServerAddress = 0;
  // Written after abandon, so this due time replaces any retry time set while the check was being
  // ended.
  mNextCheckTime = currentTime() + delay;
}

// Drives the check cycle: CHECK_IDLE starts a check once it is due, CHECK_RUNNING passes ticks to
// the session, and CHECK_ENDED finishes it, leading back to CHECK_IDLE or on to CHECK_IDLING.
// Waiting for a token or for the lock happens in CHECK_IDLE by returning with the due time
// unchanged, so the next tick tries again.
void zMailServer::tick(uint32_t timerId) {
  switch (mCheckState) {
    case CHECK_IDLE: {
      if (mFlags & MAILBOX_SUSPENDED) return;
      uint16_t controllerFlags = GLBBoc != nullptr ? GLBBoc->mFlags : 0;
      if (controllerFlags & BOC_SUSPEND_ALL) return;
      uint32_t now = currentTime();
      // The comparison is strict: a check due at 100 starts at 101. A due time of 0 is due at
      // once.
      if (!(now > mNextCheckTime)) return;
      // The computer's own address is looked up only for a check that waits for a network.
      char hostName[128];
      if ((controllerFlags & BOC_ONLY_IF_CONNECTED) &&
          !isNetworkAddress(GLBLocalAddressLookup(hostName, sizeof hostName))) {
        // Without a network the check is put off for a minute and not counted as failed, so status
        // and mFailingSince stay as they are.
        mNextCheckTime = now + 60;
        return;
      }
      // takeAccessToken or forgetAccessToken clears this flag; until then no second request goes
      // out.
      if (mTokenRequested) return;
      // An OAuth2 mailbox's check starts once it holds a token that outlasts it.
      if (usesOAuth2() && !mAccessToken.usableAt(now)) {
        if (mOAuth.mpRefreshToken == nullptr || mOAuth.mpRefreshToken[0] == '\0') {
          setStatus(STATUS_SIGN_IN_AGAIN);
          scheduleNextCheck(0);
          return;
        }
        mTokenRequested = GLBBoc != nullptr && GLBBoc->requestAccessToken(this);
        if (!mTokenRequested) {
          setStatus(STATUS_CONNECT_FAILED);
          scheduleNextCheck(0);
        }
        return;
      }
      // While the other program checks this mailbox, this one waits for its turn and then
      // starts from the cache that check left, read while the server's greeting is awaited
      // (adoptSeenIdsOfCheck). A check that never writes the cache needs no turn.
      if (!mCacheReadOnly) {
        char lockName[MAILBOX_FILE_NAME_SIZE];
        mailboxFileName("lock", lockName, sizeof lockName);
        if (!mLock.take(lockName)) return;
        mSeenIdsToAdopt = true;
      }
      mNewCountAtCheck = mNewCount;
      // Set ahead of the early exits below, so that scheduleNextCheck turns them into CHECK_ENDED
      // and releases the lock taken above.
      mCheckState = CHECK_RUNNING;
      // The cache is loaded again because whatever stood at its name may have been replaced since;
      // only if the flag is still set does the check fail.
      if (mCacheNotAFile) loadSeenIds();
      if (mCacheNotAFile) {
        setStatus(STATUS_CACHE_NOT_A_FILE);
        scheduleNextCheck(0);
        return;
      }
      // A password that could not be read is never sent in its place.
      if (mpUnreadableSecret != nullptr) {
        setStatus(STATUS_SECRET_UNREADABLE);
        scheduleNextCheck(0);
        return;
      }
      zMailSession* session = mpProtocol->mpOpenSession(this);
      // Without a session the check ends as failed at once, and finishCheck copes with the null
      // mpSession.
      if (session == nullptr) scheduleNextCheck(0);
      mpSession = session;
      return;
    }
    case CHECK_RUNNING:
      if (mpSession != nullptr) mpSession->tick(timerId);
      return;
    case CHECK_ENDED:
      finishCheck();
      return;
    case CHECK_IDLING:
      if (mpSession == nullptr) {
        mCheckState = CHECK_IDLE;
        return;
      }
      // The interval is the longest an idling mailbox goes without a full check; a mailbox
      // the user suspended stops idling too.
      if (currentTime() > mNextCheckTime || (mFlags & MAILBOX_SUSPENDED) ||
          (GLBBoc != nullptr && (GLBBoc->mFlags & BOC_SUSPEND_ALL)))
        mpSession->stopIdling();
      mpSession->tick(timerId);
      return;
    // CHECK_NOTIFYING lands here: a tick that arrives while notifyNewMessages is still running
    // must not start another check.
    default:
      return;
  }
}

void zMailServer::finishCheck() {
  // Asked before anything is deleted, since the answer decides both whether the session survives
  // and which state follows.
  bool idling = mpSession != nullptr && mpSession->idling();
  if (!idling) {
    delete mpSession;
    mpSession = nullptr;
  }
  // Kept before the user is told, so that a crash while the notification is open
  // forgets nothing.
  if (mNewCount != mNewCountAtCheck) saveUnacknowledged();
  // The count includes mail from earlier checks, so the controller is called after each check
  // until acknowledge sets it to 0.
  if (mNewCount > 0) {
    mCheckState = CHECK_NOTIFYING;
    if (GLBBoc != nullptr) {
      GLBBoc->serverChanged(this);
      GLBBoc->notifyNewMessages(this);
    }
  }
  mCheckState = idling ? CHECK_IDLING : CHECK_IDLE;
}

// ---- fields of a mailbox line ----

const char* fieldStart(const char* text, int n) {
  if (text == nullptr) return nullptr;
  const char* p = text;
  for (int i = 0; i < n; ++i) {
    if (*p == '\0') return nullptr;
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return p;
}

namespace {

// The length of the field that starts at p: up to the first ",", CR, LF or NUL.
size_t fieldLength(const char* p) {
  size_t length = 0;
  while (p[length] != '\0' && p[length] != ',' && p[length] != '\r' && p[length] != '\n') ++length;
  return length;
}

}  // namespace

// A missing field gives an empty text, and a long one is cut: "abcdef" into 4 bytes becomes "abc".
// The destination is terminated in both cases.
void copyField(const char* text, int n, char* destination, int size) {
  if (destination == nullptr || size <= 0) return;
  const char* p = fieldStart(text, n);
  size_t length = 0;
  if (p != nullptr) {
    length = fieldLength(p);
    if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
    std::memcpy(destination, p, length);
  }
  destination[length] = '\0';
}

long fieldAsLong(const char* text, int n) {
  const char* p = fieldStart(text, n);
  return p != nullptr ? decimalPrefixWrapped(p, fieldLength(p)) : 0;
}

const char* securityName(int16_t security) {
  if (security == SECURITY_STLS) return "STLS";
  if (security == SECURITY_TLS) return "TLS";
  return "None";
}

int16_t securityFromField(const char* text, int n, int16_t port) {
  char name[FIELD_NUMBER_AREA];
  copyField(text, n, name, sizeof name);
  // Names are compared exactly, so an absent, empty or unknown one falls through to the port's
  // default below.
  for (int16_t mode = SECURITY_NONE; mode <= SECURITY_TLS; ++mode)
    if (std::strcmp(name, securityName(mode)) == 0) return mode;
  return port == POP3_TLS_PORT ? SECURITY_TLS : SECURITY_NONE;
}

// Collects the digits in a local buffer and writes pin only after everything has been accepted.
// pin must have room for PIN_TEXT_SIZE bytes.
bool parsePin(const char* text, char* pin) {
  // What openssl prints before the digits; OpenSSL 1.1 writes its algorithm in capitals.
  static const char kOpensslLabel[] = "sha256 fingerprint=";
  const size_t labelLength = sizeof kOpensslLabel - 1;
  while (*text == ' ' || *text == '\t') ++text;
  size_t matched = 0;
  while (matched < labelLength && text[matched] != '\0' &&
         std::tolower(static_cast<unsigned char>(text[matched])) == kOpensslLabel[matched])
    ++matched;
  bool labelled = matched == labelLength;
  // A partly matching label is not skipped; its letters then meet the digit test and the text is
  // refused.
  if (labelled) text += labelLength;
  char digits[PIN_TEXT_SIZE];
  int count = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ':' || *c == ' ' || *c == '\t') continue;
    char lower = (*c >= 'A' && *c <= 'F') ? static_cast<char>(*c - 'A' + 'a') : *c;
    bool hex = (lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f');
    // The count test refuses one digit too many before it could overwrite the place of the NUL.
    if (!hex || count == PIN_TEXT_SIZE - 1) return false;
    digits[count++] = lower;
  }
  // Only an empty field clears the pin: openssl's line always has its digits.
  if (count != PIN_TEXT_SIZE - 1 && (count != 0 || labelled)) return false;
  digits[count] = '\0';
  std::memcpy(pin, digits, static_cast<size_t>(count) + 1);
  return true;
}

// Missing names are written as empty, and a text longer than size is cut by snprintf.
void accountName(const zMailServer* mailbox, char* text, size_t size) {
  std::snprintf(text, size, "%s@%s", mailbox->mpUserName != nullptr ? mailbox->mpUserName : "",
                mailbox->mpServerName != nullptr ? mailbox->mpServerName : "");
}

bool namesAccount(const zMailServer* mailbox, const char* name) {
  const char* at = std::strrchr(name, '@');
  if (at == nullptr) return false;
  const char* user = mailbox->mpUserName != nullptr ? mailbox->mpUserName : "";
  const char* server = mailbox->mpServerName != nullptr ? mailbox->mpServerName : "";
  size_t userLength = static_cast<size_t>(at - name);
  // The lengths must agree first, because strncmp alone would accept a user name that merely
  // begins with the given one. For "a@b@host" the user part is "a@b", 3 characters, and the server
  // "host"; letter case counts in both.
  return std::strlen(user) == userLength && std::strncmp(user, name, userLength) == 0 &&
         std::strcmp(server, at + 1) == 0;
}
