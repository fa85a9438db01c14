// The protocol-independent part of a check: connection, lookup, commands, time limits,
// trace log and the end of the session.
#include "core/mail_session.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/limits.h"
#include "core/mail_controller.h"
#include "core/mail_server.h"
#include "core/program_files.h"
#include "core/transfer_encodings.h"
#include "net/socket.h"
#include "net/socket_factory.h"
#include "net/socket_startup.h"
#include "platform/tls_engine.h"
#include "platform/wipe.h"

int GLBTraceEnabled = 0;

namespace {

int16_t statusOfTlsFailure(int32_t failure) {
  switch (failure) {
    case TLS_ERR_UNTRUSTED:
      return STATUS_CERT_UNTRUSTED;
    case TLS_ERR_NAME:
      return STATUS_CERT_NAME;
    case TLS_ERR_EXPIRED:
      return STATUS_CERT_EXPIRED;
    case TLS_ERR_PIN:
      return STATUS_CERT_PIN;
    default:
      return STATUS_TLS_FAILED;
  }
}

}  // namespace

zMailSession::zMailSession(zMailServer* mailbox)
    : mTimeLimit(0),
      mOutcome(SESSION_OPEN),
      mTicks(0),
      mpSocket(nullptr),
      mReplyTicks(0),
      mFailureStatus(0),
      mpMailbox(mailbox),
      mAccountCopied(false),
      mpTrace(nullptr) {
  mAccountCopied = mAccount.copyFrom(*mailbox);
  if (!mAccountCopied) {
    hostResolved(0);
    return;
  }
  char dotted[16];
  const char* host = mAccount.mpServerName;
  if (mpMailbox->mServerAddress != 0) {
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(&mpMailbox->mServerAddress);
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", octets[0], octets[1], octets[2],
                  octets[3]);
    host = dotted;
  }
  if (startupSockets() == 1)
    openConnection(host, mAccount.mPort);
  else
    hostResolved(0);
}

zMailSession::~zMailSession() {
  delete mpSocket;
  closeTrace();
}

void zMailSession::openConnection(const char* host, int16_t port) {
  if (mpSocket == nullptr && GLBSocketFactory != nullptr) mpSocket = GLBSocketFactory(this);
  // Without a working connection no event would ever come: end the check as a lookup
  // that failed, through the same path as one that fails later.
  if (mpSocket == nullptr || mpSocket->mError != 0 || host == nullptr) {
    hostResolved(0);
    return;
  }
  mTicks = 0;
  int32_t started = mpSocket->resolveHost(host, static_cast<uint16_t>(port));
  mTimeLimit = 0;
  mTicks = 0;
  showStatus(STATUS_FINDING_SERVER);
  if (started == 0 && !isNumericHost(host)) hostResolved(0);
}

void zMailSession::hostResolved(int16_t ok) {
  if (ok && mpSocket != nullptr) {
    mTimeLimit = CONNECT_TICKS;
    mTicks = 0;
    mReplyTicks = 0;  // the lookup, which has no limit, counts for nothing
    // Implicit TLS: the connect's time limit holds the handshake too.
    if (mAccount.mSecurity == SECURITY_TLS && !startTls()) {
      setFailure(STATUS_TLS_FAILED);
      keepAddress(0);
      endCheck();
      return;
    }
    mpSocket->connectToHost();
    // The cache is read while the server answers the connect.
    mpMailbox->adoptSeenIdsOfCheck();
    keepAddress(mpSocket->mAddress);
    showStatus(STATUS_CONNECTING);
    return;
  }
  setFailure(STATUS_RESOLVE_FAILED);
  endCheck();
}

bool zMailSession::awaitGreeting(int16_t ok) {
  if (ok) {
    replyAwaited();
    showStatus(STATUS_CONNECTED);
    return true;
  }
  keepAddress(0);
  setFailure(STATUS_CONNECT_FAILED);
  endCheck();
  return false;
}

bool zMailSession::startTls() {
  if (GLBTraceEnabled) traceMark("TLS starts");
  return mpSocket->startTls(mAccount.mpServerName, mAccount.mPin);
}

void zMailSession::socketClosed() {
  // A failed handshake ends the check with its own status; nothing but it was sent. The
  // address is forgotten, so that the next check may find another server of the name.
  if (mpSocket != nullptr && mpSocket->mTlsFailure != TLS_ERR_NONE) {
    setFailure(statusOfTlsFailure(mpSocket->mTlsFailure));
    keepAddress(0);
  }
  // The certificate is offered only on the record of the account it was refused for.
  if (mpSocket != nullptr && accountCurrent())
    mpMailbox->rememberRefusedCertificate(mpSocket->refusedCertificate());
  // Closed before the check was done: the close is why it failed.
  if (mOutcome == SESSION_OPEN)
    setFailure(STATUS_CLOSED);
  else
    showProgress(STATUS_CLOSED);
  endSession();
}

bool zMailSession::accountCurrent() const { return !mAccountCopied || mAccount.matches(*mpMailbox); }

zCheckedMailbox* zMailSession::record() const { return accountCurrent() ? mpMailbox : nullptr; }

bool zMailSession::fetchMessage(uint32_t number) {
  (void)number;
  return false;
}

void zMailSession::delayNextCheck(uint32_t earliest) {
  if (accountCurrent() && mpMailbox->mNextCheckTime < earliest) mpMailbox->mNextCheckTime = earliest;
}

void zMailSession::showStatus(int16_t status) {
  if (accountCurrent()) mpMailbox->setStatus(status);
}

void zMailSession::keepAddress(uint32_t address) {
  if (accountCurrent()) mpMailbox->mServerAddress = address;
}

void zMailSession::endCheck() {
  mTimeLimit = 0;
  mTicks = 0;
  bool edited = !accountCurrent();
  mpMailbox->scheduleNextCheck(mOutcome == SESSION_SUCCEEDED);
  // The edited settings have not been tried yet: they are not left waiting for a whole
  // interval or retry period.
  if (edited) mpMailbox->mNextCheckTime = currentTime() + EDITED_RECHECK_SECONDS;
}

void zMailSession::reopenOutcome() {
  mOutcome = SESSION_OPEN;
  mFailureStatus = 0;
}

bool zMailSession::mayIdle() const { return accountCurrent() && mpMailbox->mMayIdle; }

void zMailSession::announceSoon() {
  if (accountCurrent() && GLBBoc != nullptr) GLBBoc->checkEndedWhileIdling(mpMailbox);
}

bool zMailSession::resumeCheck() { return accountCurrent() && mpMailbox->resumeCheckWhileIdling(); }

void zMailSession::setFailure(int16_t status) {
  mOutcome = SESSION_FAILED;
  mFailureStatus = status;
  showStatus(status);
}

void zMailSession::succeed() {
  if (mOutcome == SESSION_OPEN) mOutcome = SESSION_SUCCEEDED;
}

void zMailSession::showProgress(int16_t status) {
  if (mFailureStatus == 0) showStatus(status);
}

void zMailSession::noteReceived() {
  if (awaitsReply()) mTicks = 0;
  if (accountCurrent()) mpMailbox->mLastContact = currentTime();
}

void zMailSession::endSession() {
  endCheck();
  if (mpSocket != nullptr) {
    mpSocket->close();
    delete mpSocket;
    mpSocket = nullptr;
  }
  mTicks = 0;
  closeTrace();
}

void zMailSession::abandon() {
  if (mOutcome == SESSION_OPEN) setFailure(STATUS_CLOSED);
  endSession();
  keepAddress(0);
}

void zMailSession::tick(uint32_t timerId) {
  (void)timerId;
  ++mTicks;
  ++mReplyTicks;
  if (mTimeLimit == 0) return;
  if (mTicks > mTimeLimit || mReplyTicks > REPLY_TOTAL_TICKS) {
    // Silence before the check was done is why it failed; after it (a QUIT answered, the
    // close never coming) the check stays done, and the time-out is only shown.
    if (mOutcome == SESSION_OPEN) setFailure(STATUS_TIMED_OUT);
    endSession();
    keepAddress(0);
    if (mOutcome == SESSION_SUCCEEDED) showStatus(STATUS_TIMED_OUT);
  }
}

void zMailSession::sendCommand(const char* text, int32_t length) {
  if (length == -1) length = static_cast<int32_t>(std::strlen(text));
  if (mpSocket != nullptr) mpSocket->send(text, length);
  // Pipelined commands go out in one send; the trace keeps a record per command.
  for (int32_t start = 0, end = 0; GLBTraceEnabled && start < length; start = end) {
    const void* lineEnd = std::memchr(text + start, '\n', static_cast<size_t>(length - start));
    end = lineEnd != nullptr ? static_cast<int32_t>(static_cast<const char*>(lineEnd) - text) + 1 : length;
    traceProtocol(0, text + start, end - start);
  }
  mTimeLimit = REPLY_TICKS;
  mTicks = 0;
  mReplyTicks = 0;
  replyAwaited();
}

void zMailSession::sendSecretCommand(const char* command, const char* traceText) {
  int32_t length = static_cast<int32_t>(std::strlen(command));
  int traceWas = GLBTraceEnabled;
  GLBTraceEnabled = 0;
  sendCommand(command, length);
  GLBTraceEnabled = traceWas;
  if (GLBTraceEnabled) traceProtocol(0, traceText, static_cast<int32_t>(std::strlen(traceText)));
}

namespace {

const char kTraceLog[] = "twtrace.log";
const char kOldTraceLog[] = "twtrace.old";

long traceLogSize(FILE* log) { return std::fseek(log, 0, SEEK_END) == 0 ? std::ftell(log) : 0; }

}  // namespace

bool zMailSession::openTrace() {
  // The log stays open for the session: a server that sends fast must not cost an open and
  // a close per block. Its size is read again before each block, since every session of the
  // program appends to the same log.
  if (mpTrace != nullptr && traceLogSize(mpTrace) < static_cast<long>(TRACE_LOG_MAX_BYTES)) return true;
  closeTrace();
  mpTrace = openProgramFileForAppending(kTraceLog);
  if (mpTrace != nullptr && traceLogSize(mpTrace) >= static_cast<long>(TRACE_LOG_MAX_BYTES)) {
    // A full log becomes the older one, replacing the one before it, and a new log begins;
    // a session still writing to the old one finds it full and comes here too.
    closeTrace();
    renameProgramFile(kTraceLog, kOldTraceLog);
    mpTrace = openProgramFileForAppending(kTraceLog);
  }
  return mpTrace != nullptr;
}

void zMailSession::traceProtocol(int incoming, const char* data, int32_t length) {
  if (!openTrace()) return;
  // The bytes go out unchanged, NUL bytes included, after the count and the direction.
  std::fprintf(mpTrace, "%3d%s", static_cast<int>(length), incoming ? "<<" : ">>");
  if (length > 0) std::fwrite(data, 1, static_cast<size_t>(length), mpTrace);
  std::fflush(mpTrace);
}

void zMailSession::traceMark(const char* text) {
  if (!openTrace()) return;
  std::fprintf(mpTrace, "%3d--%s\r\n", static_cast<int>(std::strlen(text)), text);
  std::fflush(mpTrace);
}

void zMailSession::closeTrace() {
  if (mpTrace == nullptr) return;
  std::fclose(mpTrace);
  mpTrace = nullptr;
}

char* zMailSession::plainResponse() const {
  const char* user = mAccount.mpUserName != nullptr ? mAccount.mpUserName : "";
  const char* password = mAccount.mpPassword != nullptr ? mAccount.mpPassword : "";
  size_t userLength = std::strlen(user);
  size_t passwordLength = std::strlen(password);
  int32_t plainLength = static_cast<int32_t>(2 + userLength + passwordLength);
  char* plain = new (std::nothrow) char[static_cast<size_t>(plainLength)];
  char* response = new (std::nothrow) char[static_cast<size_t>(4 * ((plainLength + 2) / 3)) + 1];
  if (plain == nullptr || response == nullptr) {
    delete[] plain;
    delete[] response;
    return nullptr;
  }
  plain[0] = '\0';
  std::memcpy(plain + 1, user, userLength);
  plain[1 + userLength] = '\0';
  std::memcpy(plain + 2 + userLength, password, passwordLength);
  response[encodeBase64(plain, plainLength, response)] = '\0';
  wipeBytes(plain, static_cast<size_t>(plainLength));
  delete[] plain;
  return response;
}

namespace {

// The user name as a gs2 header's authorization identity (RFC 5801): "," and "=" escaped.
char* saslName(const char* user) {
  size_t length = 0;
  for (const char* c = user; *c != '\0'; ++c) length += (*c == ',' || *c == '=') ? 3 : 1;
  char* name = new (std::nothrow) char[length + 1];
  if (name == nullptr) return nullptr;
  char* end = name;
  for (const char* c = user; *c != '\0'; ++c) {
    const char* escape = *c == ',' ? "=2C" : *c == '=' ? "=3D" : nullptr;
    if (escape != nullptr) {
      std::memcpy(end, escape, 3);
      end += 3;
    } else {
      *end++ = *c;
    }
  }
  *end = '\0';
  return name;
}

}  // namespace

zBearerSasl zMailSession::bearerSasl(bool xoauth2Listed, bool oauthbearerListed) const {
  const char* user = mAccount.mpUserName != nullptr ? mAccount.mpUserName : "";
  const char* token = mAccount.mpAccessToken != nullptr ? mAccount.mpAccessToken : "";
  zBearerSasl sasl;
  sasl.oauthbearer = oauthbearerListed && !xoauth2Listed;
  sasl.mechanism = sasl.oauthbearer ? "OAUTHBEARER" : "XOAUTH2";
  sasl.errorReply = sasl.oauthbearer ? "AQ==\r\n" : "\r\n";
  sasl.response = nullptr;
  char* plain = nullptr;
  if (sasl.oauthbearer) {
    char* name = saslName(user);
    char port[16];
    std::snprintf(port, sizeof port, "%d", static_cast<int>(static_cast<uint16_t>(mAccount.mPort)));
    const char* parts[] = {"n,a=", name, ",\x01host=", mAccount.mpServerName, "\x01port=", port,
                           "\x01" "auth=Bearer ", token, "\x01\x01"};
    plain = name != nullptr ? joinCommand(parts, 9) : nullptr;
    delete[] name;
  } else {
    const char* parts[] = {"user=", user, "\x01" "auth=Bearer ", token, "\x01\x01"};
    plain = joinCommand(parts, 5);
  }
  if (plain == nullptr) return sasl;
  int32_t plainLength = static_cast<int32_t>(std::strlen(plain));
  sasl.response = new (std::nothrow) char[static_cast<size_t>(4 * ((plainLength + 2) / 3)) + 1];
  if (sasl.response != nullptr) sasl.response[encodeBase64(plain, plainLength, sasl.response)] = '\0';
  freeSecretText(plain);
  return sasl;
}

int16_t zMailSession::refusedLogin() {
  if (mAccount.mSignIn != SIGN_IN_OAUTH2) return STATUS_LOGIN_FAILED;
  if (record() != nullptr) record()->forgetAccessToken();
  return STATUS_SIGN_IN_AGAIN;
}

char* zMailSession::joinCommand(const char* const* parts, int count) {
  size_t length = 0;
  for (int i = 0; i < count; ++i) length += parts[i] != nullptr ? std::strlen(parts[i]) : 0;
  char* text = new (std::nothrow) char[length + 1];
  if (text == nullptr) return nullptr;
  char* end = text;
  for (int i = 0; i < count; ++i) {
    if (parts[i] == nullptr) continue;
    size_t n = std::strlen(parts[i]);
    std::memcpy(end, parts[i], n);
    end += n;
  }
  *end = '\0';
  return text;
}

bool zMailSession::isCommandArgument(const char* text) {
  return text == nullptr || std::strpbrk(text, "\r\n") == nullptr;
}
