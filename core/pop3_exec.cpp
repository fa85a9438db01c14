// The POP3 conversation. Status lines are collected until their LF, since TCP may split a
// reply anywhere; multi-line replies are collected until their final "." line.
#include "core/pop3_exec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/clock.h"
#include "core/decimal.h"
#include "core/limits.h"
#include "core/mail_protocol.h"
#include "core/mail_server.h"
#include "core/pop_seen_ids.h"
#include "core/transfer_encodings.h"
#include "platform/wipe.h"

namespace {
const char kQuit[] = "QUIT\r\n";
const char kPasswordMask[] = "CERI knq..kg'd o jqfogu\r\n";
// What the trace shows of a SASL response, wherever it is sent.
const char kSaslResponseMask[] = "****\r\n";

// Whether the word of length bytes at text is name, letter case aside.
bool isName(const char* text, size_t length, const char* name) {
  if (std::strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
  return true;
}
}  // namespace

const zMailProtocol POP3_PROTOCOL = {"POP3", 110, POP3_TLS_PORT, true, &POP_SEEN_IDS,
                                     [](zMailServer* mailbox) -> zMailSession* {
                                       return new (std::nothrow) zPOP3Exec(mailbox);
                                     },
                                     true};

zPOP3Capabilities::zPOP3Capabilities()
    : mListed(false),
      mStls(false),
      mPipelining(false),
      mTop(false),
      mUidl(false),
      mSaslPlain(false),
      mSaslXoauth2(false),
      mSaslOauthbearer(false),
      mLoginDelay(0) {}

void zPOP3Capabilities::read(const char* text, uint32_t length) {
  *this = zPOP3Capabilities();
  mListed = true;
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (lineEnd == nullptr) lineEnd = end;
    // The line's words: the capability's name, then its arguments.
    const char* words[16];
    size_t lengths[16];
    int count = 0;
    for (const char* at = line; at < lineEnd && count < 16;) {
      while (at < lineEnd && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
      const char* word = at;
      while (at < lineEnd && *at != ' ' && *at != '\t' && *at != '\r') ++at;
      if (at > word) {
        words[count] = word;
        lengths[count++] = static_cast<size_t>(at - word);
      }
    }
    line = lineEnd + 1;
    if (count == 0) continue;
    if (isName(words[0], lengths[0], "STLS")) mStls = true;
    if (isName(words[0], lengths[0], "PIPELINING")) mPipelining = true;
    if (isName(words[0], lengths[0], "TOP")) mTop = true;
    if (isName(words[0], lengths[0], "UIDL")) mUidl = true;
    if (isName(words[0], lengths[0], "SASL")) {
      for (int i = 1; i < count; ++i) {
        if (isName(words[i], lengths[i], "PLAIN")) mSaslPlain = true;
        if (isName(words[i], lengths[i], "XOAUTH2")) mSaslXoauth2 = true;
        if (isName(words[i], lengths[i], "OAUTHBEARER")) mSaslOauthbearer = true;
      }
    }
    if (isName(words[0], lengths[0], "LOGIN-DELAY") && count > 1) {
      int32_t seconds = decimalPrefixClamped(words[1], lengths[1]);
      mLoginDelay = seconds > 0 ? static_cast<uint32_t>(seconds) : 0;
    }
  }
}

zPOP3Exec::zPOP3Exec(zMailServer* mailbox)
    : zPOPExec(mailbox),
      mTopList(),
      mTopCount(0),
      mState(POP3_IDLE),
      mQuitAnswered(false),
      mQuitSent(false),
      mTlsStarted(false),
      mLoggedIn(false),
      mpSaslResponse(nullptr),
      mSaslCancelled(false),
      mpSaslErrorReply(nullptr),
      mTopsRequested(false),
      mTopIndex(0),
      mTopsAnswered(0),
      mpNextReply(nullptr),
      mNextReplyLength(0) {}

zPOP3Exec::~zPOP3Exec() { freeSecretText(mpSaslResponse); }

void zPOP3Exec::connected(int16_t ok) {
  // The end of an STLS upgrade: what the server offers is asked again over TLS (RFC 2595),
  // and the login goes over it.
  if (mState == POP3_TLS_STARTING) {
    if (!ok) return;
    mTlsStarted = true;
    askCapabilities();
    return;
  }
  if (awaitGreeting(ok)) mState = POP3_GREETING;
}

void zPOP3Exec::endSession() {
  zPOPExec::endSession();
  // A server that names a LOGIN-DELAY refuses a login sooner than that after the last one:
  // the next check waits for it rather than be refused as too soon.
  if (mLoggedIn && mCapabilities.mLoginDelay > 0) delayNextCheck(currentTime() + mCapabilities.mLoginDelay);
  freeSecretText(mpSaslResponse);
  mpSaslResponse = nullptr;
  mState = POP3_IDLE;
}

bool zPOP3Exec::awaitsReply() const { return mState != POP3_IDLE && mState != POP3_DONE; }

bool zPOP3Exec::fetchMessage(uint32_t number) {
  if (mTopCount >= MAX_TOPS) return false;
  mTopList[mTopCount++] = number;
  return true;
}

void zPOP3Exec::dataAvailable(const char* data, int32_t length) {
  if (GLBTraceEnabled) traceProtocol(1, data, length);
  noteReceived();
  // Replies to pipelined commands may share a block: what one reply leaves goes to the next,
  // in a loop rather than by recursion, however many replies a block holds.
  receive(data, length);
  while (mNextReplyLength > 0) {
    const char* next = mpNextReply;
    int32_t nextLength = mNextReplyLength;
    mpNextReply = nullptr;
    mNextReplyLength = 0;
    receive(next, nextLength);
  }
}

void zPOP3Exec::receive(const char* data, int32_t length) {
  switch (mState) {
    case POP3_GREETING:
    case POP3_CAPA_SENT:
    case POP3_STLS_SENT:
    case POP3_AUTH_SENT:
    case POP3_USER_SENT:
    case POP3_PASS_SENT:
    case POP3_STAT_SENT:
    case POP3_UIDL_SENT:
    case POP3_TOP_SENT: {
      int32_t lineLength = collectStatusLine(data, length);
      if (lineLength > 0) {
        answerStatusLine(lineLength);
      } else if (lineLength < 0) {
        // A line that does not end is a reply that never comes.
        mReply.release();
        failAndQuit(STATUS_TIMED_OUT);
      }
      break;
    }
    case POP3_CAPA_MORE:
    case POP3_UIDL_MORE:
    case POP3_TOP_MORE:
      collectListing(data, length);
      break;
    case POP3_DONE:
      // The reply to QUIT; what follows it changes nothing, and the limit set with QUIT
      // runs on.
      if (!mQuitAnswered) showProgress(STATUS_LOGGED_OUT);
      mQuitAnswered = true;
      break;
    default:
      break;
  }
}

void zPOP3Exec::quit() {
  if (!mQuitSent) sendCommand(kQuit, 6);
  mQuitSent = true;
  mState = POP3_DONE;
}

int16_t zPOP3Exec::loginRefusal(int32_t lineLength, bool password) const {
  // RFC 2449 and RFC 3206: a mailbox in use, a login too soon after the last one and a
  // passing fault of the server clear up by themselves; a refused authentication and a
  // lasting fault need the user.
  if (statusHasCode(lineLength, "IN-USE") || statusHasCode(lineLength, "LOGIN-DELAY") ||
      statusHasCode(lineLength, "SYS/TEMP"))
    return STATUS_MAILBOX_BUSY;
  if (statusHasCode(lineLength, "AUTH") || statusHasCode(lineLength, "SYS/PERM")) return STATUS_LOGIN_FAILED;
  return password && statusContains(lineLength, "lock") ? STATUS_MAILBOX_BUSY : STATUS_LOGIN_FAILED;
}

void zPOP3Exec::failAndQuit(int16_t status) {
  setFailure(status);
  quit();
}

void zPOP3Exec::sendLogin(const char* verb, const char* argument) {
  // An argument with a line end would go out as a second command: it is never sent.
  if (!isCommandArgument(argument)) {
    failAndQuit(STATUS_LOGIN_FAILED);
    return;
  }
  const char* parts[] = {verb, argument, "\r\n"};
  char* command = joinCommand(parts, 3);
  if (command == nullptr) {
    failAndQuit(STATUS_LOGIN_FAILED);
  } else if (mState == POP3_PASS_SENT) {
    sendSecretCommand(command, kPasswordMask);
  } else {
    sendCommand(command, -1);
  }
  freeSecretText(command);
}

void zPOP3Exec::askCapabilities() {
  mState = POP3_CAPA_SENT;
  sendCommand("CAPA\r\n", -1);
}

void zPOP3Exec::afterCapabilities() {
  if (mAccount.mSecurity == SECURITY_STLS && !mTlsStarted) {
    // A server that lists what it offers without STLS has none; one that lists nothing may
    // still take it, and its refusal says the same.
    if (mCapabilities.mListed && !mCapabilities.mStls) {
      failAndQuit(STATUS_NO_STLS);
      return;
    }
    mState = POP3_STLS_SENT;
    sendCommand("STLS\r\n", -1);
    return;
  }
  startLogin();
}

void zPOP3Exec::startLogin() {
  if (mAccount.mSignIn == SIGN_IN_OAUTH2) {
    sendAuthBearer();
    return;
  }
  if (mCapabilities.mSaslPlain) {
    sendAuthPlain();
    return;
  }
  mState = POP3_USER_SENT;
  sendLogin("USER ", mAccount.mpUserName);
}

void zPOP3Exec::sendAuthPlain() {
  char* plain = plainResponse();
  const char* parts[] = {plain, "\r\n"};
  char* response = plain != nullptr ? joinCommand(parts, 2) : nullptr;
  freeSecretText(plain);
  if (response == nullptr) {
    failAndQuit(STATUS_LOGIN_FAILED);
    return;
  }
  startSasl("PLAIN", response, true);
}

void zPOP3Exec::sendAuthBearer() {
  zBearerSasl sasl = bearerSasl(mCapabilities.mSaslXoauth2, mCapabilities.mSaslOauthbearer);
  const char* parts[] = {sasl.response, "\r\n"};
  char* response = sasl.response != nullptr ? joinCommand(parts, 2) : nullptr;
  freeSecretText(sasl.response);
  if (response == nullptr) {
    failAndQuit(STATUS_LOGIN_FAILED);
    return;
  }
  startSasl(sasl.mechanism, response, sasl.oauthbearer);
  mpSaslErrorReply = sasl.errorReply;
}

void zPOP3Exec::startSasl(const char* mechanism, char* response, bool initialResponse) {
  mState = POP3_AUTH_SENT;
  mSaslCancelled = false;
  mpSaslErrorReply = nullptr;
  const char* parts[] = {"AUTH ", mechanism, " ", response};
  size_t commandLength = std::strlen(parts[0]) + std::strlen(mechanism) + 1 + std::strlen(response);
  char* command = initialResponse && commandLength <= MAX_AUTH_COMMAND_BYTES ? joinCommand(parts, 4) : nullptr;
  if (command != nullptr) {
    const char* traceParts[] = {"AUTH ", mechanism, " ", kSaslResponseMask};
    char* traceText = joinCommand(traceParts, 4);
    sendSecretCommand(command, traceText != nullptr ? traceText : "");
    delete[] traceText;
    freeSecretText(command);
    freeSecretText(response);
    return;
  }
  // The response waits for the server's empty challenge.
  const char* commandParts[] = {"AUTH ", mechanism, "\r\n"};
  command = joinCommand(commandParts, 3);
  if (command == nullptr) {
    freeSecretText(response);
    failAndQuit(STATUS_LOGIN_FAILED);
    return;
  }
  freeSecretText(mpSaslResponse);
  mpSaslResponse = response;
  sendCommand(command, -1);
  delete[] command;
}

void zPOP3Exec::answerChallenge() {
  if (mpSaslResponse != nullptr) {
    char* response = mpSaslResponse;
    mpSaslResponse = nullptr;
    sendSecretCommand(response, kSaslResponseMask);
    freeSecretText(response);
    return;
  }
  // A challenge after the whole response is the server's error (RFC 7628) or a step this
  // mechanism does not have: the bearer mechanisms answer the error as they must, others
  // cancel with "*", and the server's -ERR ends the login as refused.
  if (mpSaslErrorReply != nullptr) {
    const char* reply = mpSaslErrorReply;
    mpSaslErrorReply = nullptr;
    sendCommand(reply, -1);
    return;
  }
  if (!mSaslCancelled) {
    mSaslCancelled = true;
    sendCommand("*\r\n", -1);
    return;
  }
  failAndQuit(refusedLogin());
  keepAddress(0);
}

void zPOP3Exec::loggedIn() {
  mLoggedIn = true;
  mState = POP3_STAT_SENT;
  sendCommand("STAT\r\n", -1);
  showStatus(STATUS_LOGGED_IN);
}

void zPOP3Exec::answerStatusLine(int32_t lineLength) {
  bool positive = statusStartsWith(lineLength, "+OK");
  switch (mState) {
    case POP3_GREETING: {
      bool greeted = statusStartsWith(lineLength, "+");
      mReply.clear();
      if (!greeted) {
        failAndQuit(STATUS_LOGIN_FAILED);
        return;
      }
      askCapabilities();
      return;
    }
    case POP3_CAPA_SENT: {
      mReply.clear();
      // A refusal is an RFC 1939 server: nothing is offered beyond it.
      if (!positive) {
        mCapabilities = zPOP3Capabilities();
        afterCapabilities();
        return;
      }
      mReply.setLimit(MAX_CAPA_BYTES);
      mState = POP3_CAPA_MORE;
      collectListing(mpRest, mRestLength);
      return;
    }
    case POP3_STLS_SENT: {
      // Anything sent in the clear after the +OK is dropped: only the handshake follows.
      mReply.clear();
      if (!positive) {
        failAndQuit(STATUS_NO_STLS);
        return;
      }
      mState = POP3_TLS_STARTING;
      if (!startTls()) {
        failAndQuit(STATUS_TLS_FAILED);
        keepAddress(0);
      }
      return;
    }
    case POP3_USER_SENT: {
      int16_t refusal = positive ? 0 : loginRefusal(lineLength, false);
      mReply.clear();
      if (!positive) {
        failAndQuit(refusal);
        return;
      }
      mState = POP3_PASS_SENT;
      sendLogin("PASS ", mAccount.mpPassword);
      return;
    }
    case POP3_AUTH_SENT:
    case POP3_PASS_SENT: {
      // "+ " and what follows it is a challenge of the SASL exchange, not its outcome.
      if (!positive && mState == POP3_AUTH_SENT && statusStartsWith(lineLength, "+")) {
        mReply.clear();
        answerChallenge();
        return;
      }
      int16_t refusal = positive ? 0 : loginRefusal(lineLength, true);
      mReply.clear();
      if (positive) {
        loggedIn();
        return;
      }
      failAndQuit(refusal == STATUS_LOGIN_FAILED ? refusedLogin() : refusal);
      keepAddress(0);
      return;
    }
    case POP3_STAT_SENT: {
      int32_t count = positive ? statusNumber(lineLength, 4) : 0;
      mReply.clear();
      if (!positive) {
        failAndQuit(STATUS_UIDL_FAILED);
        return;
      }
      // A mailbox edited during the check: what this one holds belongs to no record. Then,
      // as with an empty mailbox, there is nothing more to ask.
      if (record() != nullptr) record()->setMessageCount(count);
      if (record() == nullptr || count <= 0) {
        succeed();
        quit();
        return;
      }
      sendCommand("UIDL\r\n", -1);
      showStatus(STATUS_GOT_MESSAGE_INFO);
      mState = POP3_UIDL_SENT;
      return;
    }
    case POP3_UIDL_SENT:
    case POP3_TOP_SENT: {
      bool listing = mState == POP3_UIDL_SENT;
      mReply.clear();
      if (!positive) {
        mReply.release();
        failAndQuit(listing ? STATUS_UIDL_FAILED : STATUS_TOP_FAILED);
        return;
      }
      // The bytes after the status line are the start of the text.
      mReply.setLimit(listing ? MAX_LISTING_BYTES : MAX_HEADER_BYTES);
      // A listing is about as long as the last one, kept as the cache: its block is made
      // once, with room for some new mail, rather than doubled on the way.
      if (listing && record() != nullptr && record()->seenStateLength() > 0) {
        uint32_t last = record()->seenStateLength();
        mReply.reserve(last + last / 8 + 4096);
      }
      mState = listing ? POP3_UIDL_MORE : POP3_TOP_MORE;
      collectListing(mpRest, mRestLength);
      return;
    }
    default:
      return;
  }
}

void zPOP3Exec::collectListing(const char* data, int32_t length) {
  bool listing = mState == POP3_UIDL_MORE;
  bool capabilities = mState == POP3_CAPA_MORE;
  // A header text keeps its first bytes and drops the rest; a listing must be whole. A CAPA
  // listing past its bound is a reply that never ends.
  if (length > 0 && !mReply.append(data, static_cast<uint32_t>(length)) && (listing || capabilities)) {
    mReply.release();
    failAndQuit(capabilities ? STATUS_TIMED_OUT : STATUS_UIDL_FAILED);
    return;
  }
  int32_t terminator = mReply.findTerminator();
  if (terminator < 0) return;
  // The reply ends with its "." line; bytes after it in this block begin the next reply.
  int64_t after = static_cast<int64_t>(mReply.streamLength()) - (static_cast<int64_t>(terminator) + 3);
  if (mState == POP3_TOP_MORE && after > 0 && after <= length) {
    mpNextReply = data + length - after;
    mNextReplyLength = static_cast<int32_t>(after);
  }
  if (capabilities) {
    mCapabilities.read(mReply.text(), static_cast<uint32_t>(terminator));
    mReply.clear();
    afterCapabilities();
  } else if (listing) {
    mReply.truncate(static_cast<uint32_t>(terminator) + 3);
    finishUidl();
  } else {
    finishTop(terminator);
  }
}

void zPOP3Exec::finishUidl() {
  zCheckedMailbox* mailbox = record();
  if (mailbox == nullptr) {
    mReply.release();
    succeed();
    quit();
    return;
  }
  showStatus(STATUS_GOT_UIDL);
  mReply.replaceNulBytes();
  int kept = mailbox->takeServerIds(mReply.text(), this);
  // The listing's block is not needed for the headers.
  mReply.release();
  if (!kept) {
    failAndQuit(STATUS_UIDL_FAILED);
    return;
  }
  if (!mTopsRequested) fetchesNamed();
}

void zPOP3Exec::fetchesNamed() {
  mTopsRequested = true;
  mTopIndex = 0;
  requestNextTop();
}

void zPOP3Exec::finishTop(int32_t terminator) {
  showStatus(STATUS_GOT_HEADERS);
  mReply.truncate(static_cast<uint32_t>(terminator));
  mReply.replaceNulBytes();
  if (record() != nullptr) record()->addMessageHeader(mReply.text());
  mReply.clear();
  ++mTopsAnswered;
  requestNextTop();
}

void zPOP3Exec::requestNextTop() {
  // Where the server offers PIPELINING every TOP and the QUIT after them go out in one send,
  // so that the send queue writes them in as few writes as it takes; elsewhere each command
  // waits for the reply before it.
  bool pipelined = mCapabilities.mPipelining;
  std::string commands;
  if (pipelined) commands.reserve(static_cast<size_t>(mTopCount - mTopIndex) * TOP_COMMAND_MAX_BYTES + 6);
  while (mTopIndex < mTopCount && (pipelined || mTopIndex == mTopsAnswered)) {
    uint32_t number = mTopList[mTopIndex++];
    char command[TOP_COMMAND_MAX_BYTES + 1];
    int length = std::snprintf(command, sizeof command, "TOP %lu 100\r\n", static_cast<unsigned long>(number));
    commands.append(command, static_cast<size_t>(length));
  }
  if (mTopIndex >= mTopCount && !mQuitSent && (pipelined || mTopsAnswered >= mTopCount)) {
    commands.append(kQuit, 6);
    mQuitSent = true;
  }
  if (!commands.empty()) sendCommand(commands.data(), static_cast<int32_t>(commands.size()));
  if (mTopsAnswered < mTopCount) {
    mState = POP3_TOP_SENT;
    return;
  }
  succeed();
  mState = POP3_DONE;
}
