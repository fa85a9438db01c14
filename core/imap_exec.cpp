// The IMAP conversation. Every byte goes through the one reader; each whole response is
// answered where the session stands, untagged ones at any moment.
#include "core/imap_exec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/imap_seen_uids.h"
#include "core/mail_protocol.h"
#include "core/mail_server.h"
#include "core/transfer_encodings.h"
#include "platform/wipe.h"

const zMailProtocol IMAP_PROTOCOL = {"IMAP", 143, 993, true, &IMAP_SEEN_UIDS,
                                     [](zMailServer* mailbox) -> zMailSession* {
                                       return new (std::nothrow) zIMAPExec(mailbox);
                                     },
                                     true};

namespace {
const char kSecretMask[] = "****\r\n";
const char kDefaultFolder[] = "INBOX";

// A heap copy of data[0, length) with NUL bytes as blanks and a NUL after it; null without
// memory.
char* textOf(const char* first, uint32_t firstLength, const char* second, uint32_t secondLength) {
  char* text = new (std::nothrow) char[static_cast<size_t>(firstLength) + secondLength + 1];
  if (text == nullptr) return nullptr;
  if (firstLength > 0) std::memcpy(text, first, firstLength);
  if (secondLength > 0) std::memcpy(text + firstLength, second, secondLength);
  uint32_t length = firstLength + secondLength;
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] == '\0') text[i] = ' ';
  text[length] = '\0';
  return text;
}
}  // namespace

bool imapFolderSendable(const char* folder) {
  return folder == nullptr ||
         imapStringForm(folder, static_cast<uint32_t>(std::strlen(folder)), zImapLiteralSupport::SyncOnly) ==
             zImapStringForm::Quoted;
}

void zIMAPCapabilities::read(const zImapList& atoms) {
  *this = zIMAPCapabilities();
  for (const zImapItem* item = atoms.first(); item != nullptr; item = atoms.next(item)) {
    if (item->isAtom("STARTTLS")) mStartTls = true;
    if (item->isAtom("LOGINDISABLED")) mLoginDisabled = true;
    if (item->isAtom("AUTH=PLAIN")) mAuthPlain = true;
    if (item->isAtom("AUTH=XOAUTH2")) mAuthXoauth2 = true;
    if (item->isAtom("AUTH=OAUTHBEARER")) mAuthOauthbearer = true;
    if (item->isAtom("SASL-IR")) mSaslIr = true;
    if (item->isAtom("IDLE")) mIdle = true;
    if (item->isAtom("LITERAL+")) mLiterals = zImapLiteralSupport::Plus;
    if (item->isAtom("LITERAL-") && mLiterals != zImapLiteralSupport::Plus) mLiterals = zImapLiteralSupport::Minus;
  }
}

zIMAPExec::zIMAPExec(zMailServer* mailbox)
    : zMailSession(mailbox),
      mState(IMAP_IDLE),
      mUidValidity(0),
      mExists(0),
      mFetchList(),
      mFetchAnswered(),
      mFetchCount(0),
      mTag(),
      mNextTag(1),
      mTlsStarted(false),
      mLogoutSent(false),
      mpPending(nullptr),
      mPendingLength(0),
      mPendingSent(0),
      mPendingStops(),
      mPendingStopCount(0),
      mPendingStop(0),
      mLoginVerb(),
      mpSaslErrorReply(nullptr),
      mSaslCancelled(false),
      mpUids(nullptr),
      mUidCount(0),
      mUidCapacity(0),
      mFetchFailed(false),
      mNewMail(false),
      mStopIdle(false),
      mIdleTicks(0) {}

zIMAPExec::~zIMAPExec() {
  keepSecret(nullptr);
  delete[] mpUids;
}

void zIMAPExec::keepSecret(char* text) {
  if (mpPending != nullptr) {
    wipeBytes(mpPending, static_cast<size_t>(mPendingLength));
    delete[] mpPending;
  }
  mpPending = text;
}

void zIMAPExec::connected(int16_t ok) {
  // The end of a STARTTLS upgrade: the capabilities are asked again over TLS (RFC 9051 6.2.1).
  if (mState == IMAP_TLS_STARTING) {
    if (!ok) return;
    mTlsStarted = true;
    askCapabilities();
    return;
  }
  if (awaitGreeting(ok)) mState = IMAP_GREETING;
}

void zIMAPExec::endSession() {
  zMailSession::endSession();
  mReader.reset();
  keepSecret(nullptr);
  mState = IMAP_IDLE;
}

bool zIMAPExec::awaitsReply() const { return mState != IMAP_IDLE && mState != IMAP_LOGOUT_SENT; }

bool zIMAPExec::fetchMessage(uint32_t uid) {
  if (mFetchCount >= MAX_TOPS) return false;
  mFetchList[mFetchCount++] = uid;
  return true;
}

void zIMAPExec::dataAvailable(const char* data, int32_t length) {
  if (GLBTraceEnabled) traceProtocol(1, data, length);
  noteReceived();
  uint32_t left = length > 0 ? static_cast<uint32_t>(length) : 0;
  while (left > 0 && mState != IMAP_IDLE) {
    uint32_t taken = mReader.feed(data, left);
    data += taken;
    left -= taken;
    if (mReader.failed()) {
      failAndLogout(STATUS_TIMED_OUT);
      return;
    }
    if (!mReader.ready()) continue;
    answer(mReader.response());
    mReader.next();
    // What came after STARTTLS's OK in the clear is dropped: only the handshake follows.
    if (mState == IMAP_TLS_STARTING) {
      mReader.reset();
      return;
    }
  }
}

void zIMAPExec::tick(uint32_t timerId) {
  // Edited settings are checked soon, with a session of their own.
  if (mState == IMAP_WAITING_FOR_MAIL && !accountCurrent()) stopIdling();
  if (mState == IMAP_WAITING_FOR_MAIL && ++mIdleTicks >= IMAP_IDLE_REISSUE_TICKS) sendDone();
  zMailSession::tick(timerId);
}

bool zIMAPExec::idling() const {
  return mState == IMAP_IDLE_COMMAND_SENT || mState == IMAP_WAITING_FOR_MAIL || mState == IMAP_DONE_SENT;
}

void zIMAPExec::stopIdling() {
  mStopIdle = true;
  if (mState == IMAP_WAITING_FOR_MAIL) sendDone();
}

void zIMAPExec::answer(const zImapResponse& response) {
  if (response.kind == zImapKind::Continuation) {
    if (mState == IMAP_LOGIN_SENT) continueLogin();
    if (mState == IMAP_IDLE_COMMAND_SENT) {
      // Idling has no reply to wait for: the server speaks when mail comes.
      mState = IMAP_WAITING_FOR_MAIL;
      mTimeLimit = 0;
      mTicks = 0;
      showStatus(STATUS_WAITING_FOR_MAIL);
      // The check before it is told now, once the server has taken the IDLE.
      announceSoon();
      if (mNewMail || mStopIdle) sendDone();
    }
    return;
  }
  // Capabilities may come with any OK, as its response code.
  if (response.status == zImapStatus::Ok && response.isCode("CAPABILITY")) mCapabilities.read(response.codeItems);
  if (response.kind == zImapKind::Untagged)
    answerUntagged(response);
  else if (response.isTag(mTag))
    answerTagged(response);
}

void zIMAPExec::answerUntagged(const zImapResponse& response) {
  if (mState == IMAP_GREETING) {
    if (response.status == zImapStatus::Ok) {
      askCapabilities();
    } else if (response.status == zImapStatus::Preauth) {
      showStatus(STATUS_LOGGED_IN);
      examine();
    } else {
      // A BYE greeting: the server takes no session now.
      setFailure(STATUS_MAILBOX_BUSY);
      mState = IMAP_LOGOUT_SENT;
    }
    return;
  }
  if (response.isKeyword("CAPABILITY")) mCapabilities.read(response.data);
  if (idling()) {
    // A server that says BYE closes: the close follows, or the time limit ends the session.
    if (response.status == zImapStatus::Bye) {
      setFailure(STATUS_CLOSED);
      mState = IMAP_LOGOUT_SENT;
      mTimeLimit = REPLY_TICKS;
      mTicks = 0;
      return;
    }
    if (response.hasNumber && (response.isKeyword("EXISTS") || response.isKeyword("RECENT"))) {
      if (response.isKeyword("EXISTS")) {
        mExists = response.number;
        if (record() != nullptr) record()->setMessageCount(mExists > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mExists));
      }
      mNewMail = true;
      if (mState == IMAP_WAITING_FOR_MAIL) sendDone();
      return;
    }
    // The server's news that it is still there: the status shows the time of it.
    if (mState == IMAP_WAITING_FOR_MAIL) showStatus(STATUS_WAITING_FOR_MAIL);
    return;
  }
  if (mState == IMAP_EXAMINE_SENT) {
    uint32_t value = 0;
    if (response.isCode("UIDVALIDITY") && response.codeItems.first() != nullptr &&
        response.codeItems.first()->toUint32(&value))
      mUidValidity = value;
    if (response.hasNumber && response.isKeyword("EXISTS")) mExists = response.number;
  }
  // Mail that arrives while the new mail is fetched is fetched once IDLE begins.
  if ((mState == IMAP_SEARCH_SENT || mState == IMAP_FETCH_SENT) && response.hasNumber && response.isKeyword("EXISTS"))
    mNewMail = true;
  if (mState == IMAP_SEARCH_SENT && response.isKeyword("SEARCH")) {
    for (const zImapItem* item = response.data.first(); item != nullptr; item = response.data.next(item)) {
      uint32_t uid = 0;
      if (!item->toUint32(&uid) || uid == 0) continue;
      if (mUidCount == mUidCapacity) {
        uint32_t capacity = mUidCapacity == 0 ? 1024 : mUidCapacity * 2;
        uint32_t* uids = new (std::nothrow) uint32_t[capacity];
        if (uids == nullptr) {
          mFetchFailed = true;
          return;
        }
        if (mUidCount > 0) std::memcpy(uids, mpUids, mUidCount * sizeof *uids);
        delete[] mpUids;
        mpUids = uids;
        mUidCapacity = capacity;
      }
      mpUids[mUidCount++] = uid;
    }
  }
  if (mState == IMAP_FETCH_SENT && response.isKeyword("FETCH")) {
    const zImapItem* list = response.data.first();
    if (list == nullptr || list->kind != zImapItemKind::List) return;
    zImapList items = list->items();
    const zImapItem* header = items.valueOf("BODY[HEADER]");
    const zImapItem* text = items.valueOf("BODY[TEXT]<0>");
    const zImapItem* uidItem = items.valueOf("UID");
    uint32_t uid = 0;
    // A FETCH without the header is the server's news of flags, not an answer; one of a
    // message not asked for, or asked for and answered already, is not taken either.
    if (header == nullptr || header->kind != zImapItemKind::String) return;
    if (uidItem == nullptr || !uidItem->toUint32(&uid) || !answersFetch(uid)) return;
    bool withText = text != nullptr && text->kind == zImapItemKind::String;
    char* whole = textOf(header->data, header->length, withText ? text->data : nullptr, withText ? text->length : 0);
    showStatus(STATUS_GOT_HEADERS);
    if (whole != nullptr && record() != nullptr) record()->addMessageHeader(whole);
    delete[] whole;
  }
}

void zIMAPExec::answerTagged(const zImapResponse& response) {
  bool ok = response.status == zImapStatus::Ok && !response.malformed;
  switch (mState) {
    case IMAP_CAPABILITY_SENT:
      if (!ok) mCapabilities = zIMAPCapabilities();
      afterCapabilities();
      return;
    case IMAP_STARTTLS_SENT:
      if (!ok) {
        failAndLogout(STATUS_NO_STLS);
        return;
      }
      mState = IMAP_TLS_STARTING;
      if (!startTls()) {
        failAndLogout(STATUS_TLS_FAILED);
        keepAddress(0);
      }
      return;
    case IMAP_LOGIN_SENT:
      keepSecret(nullptr);
      if (ok) {
        showStatus(STATUS_LOGGED_IN);
        examine();
        return;
      }
      // RFC 5530: a server that cannot take the login now clears up by itself.
      failAndLogout(response.isCode("UNAVAILABLE") || response.isCode("INUSE") ? static_cast<int16_t>(STATUS_MAILBOX_BUSY)
                                                                               : refusedLogin());
      keepAddress(0);
      return;
    case IMAP_EXAMINE_SENT:
      if (!ok) {
        failAndLogout(STATUS_FOLDER_FAILED);
        return;
      }
      showStatus(STATUS_GOT_MESSAGE_INFO);
      if (record() != nullptr) record()->setMessageCount(mExists > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mExists));
      search();
      return;
    case IMAP_SEARCH_SENT: {
      if (!ok || mFetchFailed) {
        failAndLogout(STATUS_SEARCH_FAILED);
        return;
      }
      zCheckedMailbox* mailbox = record();
      char* listing = mailbox != nullptr ? uidListing(mUidValidity, mpUids, mUidCount) : nullptr;
      delete[] mpUids;
      mpUids = nullptr;
      mUidCount = mUidCapacity = 0;
      if (mailbox == nullptr) {
        checkAnswered();
        return;
      }
      int taken = listing != nullptr && mailbox->takeServerIds(listing, this);
      delete[] listing;
      if (!taken) {
        failAndLogout(STATUS_SEARCH_FAILED);
        return;
      }
      showStatus(STATUS_GOT_UIDS);
      if (mFetchCount > 0) {
        fetchNew();
        return;
      }
      checkAnswered();
      return;
    }
    case IMAP_FETCH_SENT:
      if (!ok) {
        failAndLogout(STATUS_FETCH_FAILED);
        return;
      }
      checkAnswered();
      return;
    case IMAP_IDLE_COMMAND_SENT:
    case IMAP_DONE_SENT:
      idleEnded(ok);
      return;
    case IMAP_LOGOUT_SENT:
      showProgress(STATUS_LOGGED_OUT);
      return;
    default:
      return;
  }
}

void zIMAPExec::sendTagged(const char* text, const char* traceText) {
  std::snprintf(mTag, sizeof mTag, "a%lu", static_cast<unsigned long>(mNextTag++));
  const char* parts[] = {mTag, " ", text, "\r\n"};
  char* command = joinCommand(parts, 4);
  if (command == nullptr) {
    failAndLogout(STATUS_TIMED_OUT);
    return;
  }
  if (traceText != nullptr) {
    const char* traceParts[] = {mTag, " ", traceText};
    char* traced = joinCommand(traceParts, 3);
    sendSecretCommand(command, traced != nullptr ? traced : "");
    delete[] traced;
  } else {
    sendCommand(command, -1);
  }
  freeSecretText(command);
}

void zIMAPExec::askCapabilities() {
  mState = IMAP_CAPABILITY_SENT;
  sendTagged("CAPABILITY");
}

void zIMAPExec::afterCapabilities() {
  if (mAccount.mSecurity == SECURITY_STLS && !mTlsStarted) {
    if (!mCapabilities.mStartTls) {
      failAndLogout(STATUS_NO_STLS);
      return;
    }
    mState = IMAP_STARTTLS_SENT;
    sendTagged("STARTTLS");
    return;
  }
  startLogin();
}

void zIMAPExec::startLogin() {
  mState = IMAP_LOGIN_SENT;
  mpSaslErrorReply = nullptr;
  mSaslCancelled = false;
  if (mAccount.mSignIn == SIGN_IN_OAUTH2) {
    zBearerSasl sasl = bearerSasl(mCapabilities.mAuthXoauth2, mCapabilities.mAuthOauthbearer);
    sendAuthenticate(sasl.mechanism, sasl.response);
    mpSaslErrorReply = sasl.errorReply;
  } else if (mCapabilities.mAuthPlain) {
    sendAuthenticate("PLAIN", plainResponse());
  } else if (mCapabilities.mLoginDisabled)
    failAndLogout(STATUS_LOGIN_FAILED);
  else
    sendLogin();
}

void zIMAPExec::sendLogin() {
  const char* user = mAccount.mpUserName != nullptr ? mAccount.mpUserName : "";
  const char* password = mAccount.mpPassword != nullptr ? mAccount.mpPassword : "";
  std::snprintf(mTag, sizeof mTag, "a%lu", static_cast<unsigned long>(mNextTag++));
  uint32_t userLength = static_cast<uint32_t>(std::strlen(user));
  uint32_t passwordLength = static_cast<uint32_t>(std::strlen(password));
  // Each string at most doubled by its escapes, or a literal's count before it.
  uint32_t capacity = 32 + 2 * (userLength + passwordLength) + 48;
  char* command = new (std::nothrow) char[capacity];
  if (command == nullptr) {
    failAndLogout(STATUS_LOGIN_FAILED);
    return;
  }
  int32_t length = std::snprintf(command, capacity, "%s LOGIN ", mTag);
  int32_t stops[3];
  int stopCount = 0;
  const char* texts[] = {user, password};
  uint32_t lengths[] = {userLength, passwordLength};
  for (int i = 0; i < 2; ++i) {
    zImapStringWritten written = imapWriteString(command + length, capacity - static_cast<uint32_t>(length) - 3,
                                                 texts[i], lengths[i], mCapabilities.mLiterals);
    // A CR, LF or NUL has no form a LOGIN argument may take: it is never sent.
    if (written.length < 0) {
      wipeBytes(command, capacity);
      delete[] command;
      failAndLogout(STATUS_LOGIN_FAILED);
      return;
    }
    if (written.continueAt >= 0) stops[stopCount++] = length + written.continueAt;
    length += written.length;
    command[length++] = i == 0 ? ' ' : '\r';
  }
  command[length++] = '\n';
  command[length] = '\0';
  stops[stopCount++] = length;
  keepSecret(command);
  std::snprintf(mLoginVerb, sizeof mLoginVerb, "LOGIN");
  mPendingLength = length;
  mPendingSent = 0;
  std::memcpy(mPendingStops, stops, sizeof stops);
  mPendingStopCount = stopCount;
  mPendingStop = 0;
  continueLogin();
}

void zIMAPExec::sendAuthenticate(const char* mechanism, char* response) {
  size_t responseSize = response != nullptr ? std::strlen(response) + 1 : 0;
  size_t capacity = responseSize + 64;
  char* command = response != nullptr ? new (std::nothrow) char[capacity] : nullptr;
  if (command == nullptr) {
    freeSecretText(response);
    failAndLogout(STATUS_LOGIN_FAILED);
    return;
  }
  std::snprintf(mTag, sizeof mTag, "a%lu", static_cast<unsigned long>(mNextTag++));
  std::snprintf(mLoginVerb, sizeof mLoginVerb, "AUTHENTICATE %s", mechanism);
  // With SASL-IR the response goes with the command; else after the server's "+".
  int32_t first = std::snprintf(command, capacity, "%s %s%s", mTag, mLoginVerb, mCapabilities.mSaslIr ? " " : "\r\n");
  int32_t length = first + std::snprintf(command + first, capacity - static_cast<size_t>(first), "%s\r\n", response);
  freeSecretText(response);
  keepSecret(command);
  mPendingLength = length;
  mPendingSent = 0;
  mPendingStopCount = 0;
  if (!mCapabilities.mSaslIr) mPendingStops[mPendingStopCount++] = first;
  mPendingStops[mPendingStopCount++] = length;
  mPendingStop = 0;
  continueLogin();
}

void zIMAPExec::continueLogin() {
  // All of it sent: a "+" now is the server's error (RFC 7628), which a bearer mechanism
  // answers as it must, or a challenge this mechanism does not have, which "*" cancels; the
  // tagged NO ends the login. A server that challenges on after the cancel is refusing it.
  if (mpPending == nullptr || mPendingStop >= mPendingStopCount) {
    if (mpSaslErrorReply != nullptr) {
      sendCommand(mpSaslErrorReply, -1);
      mpSaslErrorReply = nullptr;
    } else if (!mSaslCancelled) {
      mSaslCancelled = true;
      sendCommand("*\r\n", -1);
    } else {
      failAndLogout(refusedLogin());
      keepAddress(0);
    }
    return;
  }
  int32_t end = mPendingStops[mPendingStop++];
  char* part = new (std::nothrow) char[static_cast<size_t>(end - mPendingSent) + 1];
  if (part == nullptr) {
    failAndLogout(STATUS_LOGIN_FAILED);
    return;
  }
  std::memcpy(part, mpPending + mPendingSent, static_cast<size_t>(end - mPendingSent));
  part[end - mPendingSent] = '\0';
  // The trace shows the command's verb, never its strings; AUTHENTICATE without SASL-IR has
  // none in its first line.
  char traced[64];
  bool bareCommand = !mCapabilities.mSaslIr && std::strncmp(mLoginVerb, "AUTHENTICATE ", 13) == 0;
  if (mPendingSent == 0)
    std::snprintf(traced, sizeof traced, bareCommand ? "%s %s\r\n" : "%s %s ****\r\n", mTag, mLoginVerb);
  else
    std::snprintf(traced, sizeof traced, "%s", kSecretMask);
  sendSecretCommand(part, traced);
  freeSecretText(part);
  mPendingSent = end;
}

void zIMAPExec::examine() {
  const char* folder = mAccount.mpFolder != nullptr && mAccount.mpFolder[0] != '\0' ? mAccount.mpFolder : kDefaultFolder;
  if (!imapFolderSendable(folder)) {
    failAndLogout(STATUS_FOLDER_FAILED);
    return;
  }
  uint32_t folderLength = static_cast<uint32_t>(std::strlen(folder));
  uint32_t capacity = 2 * folderLength + 16;
  char* command = new (std::nothrow) char[capacity];
  if (command == nullptr) {
    failAndLogout(STATUS_FOLDER_FAILED);
    return;
  }
  std::memcpy(command, "EXAMINE ", 8);
  zImapStringWritten written =
      imapWriteString(command + 8, capacity - 9, folder, folderLength, zImapLiteralSupport::SyncOnly);
  if (written.length < 0) {
    delete[] command;
    failAndLogout(STATUS_FOLDER_FAILED);
    return;
  }
  command[8 + written.length] = '\0';
  mState = IMAP_EXAMINE_SENT;
  mExists = 0;
  mUidValidity = 0;
  sendTagged(command);
  delete[] command;
}

void zIMAPExec::search() {
  mState = IMAP_SEARCH_SENT;
  mFetchCount = 0;
  mFetchFailed = false;
  // Only unread: the messages without \Seen are the ones listed, so that one read elsewhere
  // before this check saw it is never announced.
  sendTagged(mAccount.mUnreadOnly ? "UID SEARCH UNSEEN" : "UID SEARCH ALL");
}

void zIMAPExec::fetchNew() {
  char* set = uidSetText(mFetchList, static_cast<uint32_t>(mFetchCount));
  if (set == nullptr) {
    failAndLogout(STATUS_FETCH_FAILED);
    return;
  }
  char items[96];
  std::snprintf(items, sizeof items, " (UID BODY.PEEK[HEADER] BODY.PEEK[TEXT]<0.%lu>)",
                static_cast<unsigned long>(IMAP_TEXT_PREVIEW_BYTES));
  const char* parts[] = {"UID FETCH ", set, items};
  char* command = joinCommand(parts, 3);
  delete[] set;
  if (command == nullptr) {
    failAndLogout(STATUS_FETCH_FAILED);
    return;
  }
  std::fill(mFetchAnswered, mFetchAnswered + mFetchCount, false);
  mState = IMAP_FETCH_SENT;
  sendTagged(command);
  delete[] command;
}

bool zIMAPExec::answersFetch(uint32_t uid) {
  uint32_t* end = mFetchList + mFetchCount;
  uint32_t* at = std::lower_bound(mFetchList, end, uid);
  if (at == end || *at != uid || mFetchAnswered[at - mFetchList]) return false;
  mFetchAnswered[at - mFetchList] = true;
  return true;
}

void zIMAPExec::checkAnswered() {
  succeed();
  if (!mCapabilities.mIdle || mStopIdle || !mayIdle()) {
    logout();
    return;
  }
  // The check has ended well for the schedule; from here a close or silence is a failure.
  showStatus(STATUS_WAITING_FOR_MAIL);
  endCheck();
  reopenOutcome();
  startIdle();
}

void zIMAPExec::startIdle() {
  mIdleTicks = 0;
  mState = IMAP_IDLE_COMMAND_SENT;
  sendTagged("IDLE");
}

void zIMAPExec::sendDone() {
  mState = IMAP_DONE_SENT;
  sendCommand("DONE\r\n", -1);
}

void zIMAPExec::idleEnded(bool ok) {
  // A server that refuses IDLE or its end is not one to stay connected to.
  if (!ok) {
    failAndLogout(STATUS_CLOSED);
    return;
  }
  if (mStopIdle) {
    succeed();
    logout();
    return;
  }
  if (!mNewMail) {
    startIdle();
    return;
  }
  // The other program holds the mailbox's turn: the idle ends, and the full check after it
  // finds the new mail.
  if (!resumeCheck()) {
    succeed();
    logout();
    return;
  }
  mNewMail = false;
  search();
}

void zIMAPExec::logout() {
  mState = IMAP_LOGOUT_SENT;
  if (mLogoutSent) return;
  mLogoutSent = true;
  sendTagged("LOGOUT");
}

void zIMAPExec::failAndLogout(int16_t status) {
  setFailure(status);
  keepSecret(nullptr);
  logout();
}
