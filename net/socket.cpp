// The socket classes over Windows Sockets in asynchronous mode.
#include "net/socket.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "net/net_limits.h"
#include "net/socket_startup.h"
#include "net/socket_window.h"
#include "platform/tls_engine.h"
#include "platform/tls_names.h"

namespace {

// The server's first TLS record is a handshake message or an alert of TLS (major version
// 3). Anything else, a POP3 greeting above all, is no TLS: an engine could take "+OK D" for
// the header of a record of 8,260 bytes and wait for them till the check times out.
bool startsLikeTls(const unsigned char* head, size_t length) {
  const unsigned char kAlert = 21;
  const unsigned char kHandshake = 22;
  if (length >= 1 && head[0] != kAlert && head[0] != kHandshake) return false;
  return length < 2 || head[1] == 3;
}

// The close is watched from the connect on, so that a server that closes before its
// greeting is seen at once.
const long kReadConnect = FD_READ | FD_CONNECT | FD_CLOSE;
const long kReadClose = FD_READ | FD_CLOSE;
const long kReadWriteClose = FD_READ | FD_WRITE | FD_CLOSE;

// Keep-alive with the program's own times (net_limits.h). Neither call's failure matters:
// without the times the system's own stand (two hours on Windows), and without keep-alive
// the session's time limits still end a silent check.
void setKeepAlive(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive times = {1, KEEPALIVE_IDLE_MS, KEEPALIVE_INTERVAL_MS};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &times, sizeof times, nullptr, 0, &returned, nullptr, nullptr);
}

}  // namespace

// ---- zSocket ----

zSocket::zSocket(HINSTANCE instance, HWND parent)
    : mAddresses(),
      mSocket(0),
      mSlot(-1),
      mState(SOCK_STATE_IDLE),
      mAddress(0),
      mPort(0),
      mError(0),
      mpSendQueue(nullptr),
      mLookupTask(nullptr),
      mpLookupResult(nullptr),
      mNumericPending(false),
      mAttempts(),
      mNextAttempt(0),
      mLastAttemptError(0),
      mConnectFailure(0),
      mConnectReported(false),
      mReadPaused(false),
      mReadStreaming(false),
      mReadStreamStart(0),
      mSelectedEvents(0) {
  registerSocketClass(instance);
  int started = startupSockets();
  if (started == 1) createSocketWindow(instance, parent);
  mError = started == 1 ? 0 : SOCK_ERR_STARTUP;
  mSocket = 0;
  mState = SOCK_STATE_IDLE;
  mpSendQueue = new (std::nothrow) zCharBuffer;
  mSlot = registerSocketSlot(this);
  // Without a slot no message could ever reach this socket: refuse it at once.
  if (mSlot < 0 && mError == 0) mError = SOCK_ERR_NO_SLOT;
  if (mpSendQueue == nullptr && mError == 0) mError = SOCK_ERR_SOCKET;
}

zSocket::~zSocket() {
  close();
  if (mSlot >= 0 && GLBSocketWindow != nullptr) {
    KillTimer(GLBSocketWindow, SOCK_TIMER_BASE + mSlot);
    KillTimer(GLBSocketWindow, SOCK_ATTEMPT_TIMER_BASE + mSlot);
  }
  forgetLookup();
  releaseSocketSlot(mSlot);
  delete mpSendQueue;
}

void zSocket::forgetLookup() {
  if (mSlot < 0 || GLBSocketWindow == nullptr) return;
  // Messages already posted for this slot belong to this socket; a later socket taking the
  // slot must never see them.
  MSG stale;
  while (PeekMessageA(&stale, GLBSocketWindow, SOCK_MSG_SELECT + mSlot, SOCK_MSG_SELECT + mSlot,
                      PM_REMOVE)) {
  }
  while (PeekMessageA(&stale, GLBSocketWindow, SOCK_MSG_RESOLVED + mSlot,
                      SOCK_MSG_RESOLVED + mSlot, PM_REMOVE)) {
    if (mLookupTask != nullptr && reinterpret_cast<HANDLE>(stale.wParam) == mLookupTask) {
      mLookupTask = nullptr;  // it completed: WinSock is done with the entry
    }
  }
  if (mLookupTask != nullptr) {
    // A lookup cannot be cancelled: its thread still writes its block and reports. The block
    // outlives this socket until that report, and the slot stays taken till then.
    adoptOrphanLookup(mSlot, mLookupTask, mpLookupResult);
    mpLookupResult = nullptr;
    mLookupTask = nullptr;
  }
  delete mpLookupResult;
  mpLookupResult = nullptr;
}

void zSocket::selectEvents(long events) {
  if (mSlot < 0) return;
  mSelectedEvents = events;
  WSAAsyncSelect(mSocket, GLBSocketWindow, SOCK_MSG_SELECT + mSlot, events);
}

void zSocket::postConnectFailure(int error) {
  mConnectFailure = error != 0 ? error : WSAEINVAL;
  if (mSlot >= 0)
    PostMessageA(GLBSocketWindow, SOCK_MSG_SELECT + mSlot, static_cast<WPARAM>(mSocket),
                 MAKELONG(FD_CONNECT, mConnectFailure));
}

void zSocket::pauseReading() {
  if (mSlot < 0) return;
  mReadPaused = true;
  SetTimer(GLBSocketWindow, SOCK_TIMER_BASE + mSlot, READ_PAUSE_MS, nullptr);
}

void zSocket::readBudgetSpent() {
  DWORD now = GetTickCount();
  if (!mReadStreaming) {
    mReadStreaming = true;
    mReadStreamStart = now;
  }
  if (now - mReadStreamStart >= READ_STREAM_MS) pauseReading();
}

void zSocket::resumeReading() {
  if (mSlot >= 0) KillTimer(GLBSocketWindow, SOCK_TIMER_BASE + mSlot);
  mReadStreaming = false;
  if (!mReadPaused) return;
  mReadPaused = false;
  if (mSocket != 0) selectEvents(mSelectedEvents);
}

bool zSocket::attemptsUnderWay() const {
  for (SOCKET attempt : mAttempts)
    if (attempt != 0) return true;
  return false;
}

void zSocket::endAttempts(SOCKET keep) {
  for (SOCKET& attempt : mAttempts) {
    if (attempt != 0 && attempt != keep) ::closesocket(attempt);
    attempt = 0;
  }
  if (mSlot >= 0 && GLBSocketWindow != nullptr) KillTimer(GLBSocketWindow, SOCK_ATTEMPT_TIMER_BASE + mSlot);
}

bool zSocket::startNextAttempt() {
  while (mNextAttempt < mAddresses.count) {
    int32_t index = mNextAttempt++;
    const zHostAddress& address = mAddresses.address[index];
    SOCKET attempt = ::socket(address.family, SOCK_STREAM, 0);
    if (attempt == INVALID_SOCKET) {
      // No socket of this family (a system without IPv6): on to the next address.
      mLastAttemptError = WSAGetLastError();
      continue;
    }
    setKeepAlive(attempt);
    WSAAsyncSelect(attempt, GLBSocketWindow, SOCK_MSG_SELECT + mSlot, kReadConnect);
    sockaddr_storage target;
    int length = makeSocketAddress(address, static_cast<uint16_t>(mPort), &target);
    int result = ::connect(attempt, reinterpret_cast<sockaddr*>(&target), length);
    int error = WSAGetLastError();
    if (result >= 0 || error == WSAEWOULDBLOCK) {
      mAttempts[index] = attempt;
      // The next address gets its turn after a head start, or at once when this one fails.
      if (mNextAttempt < mAddresses.count)
        SetTimer(GLBSocketWindow, SOCK_ATTEMPT_TIMER_BASE + mSlot, CONNECT_ATTEMPT_DELAY_MS, nullptr);
      return true;
    }
    // WinSock posts no FD_CONNECT for a connect that fails inside the call.
    ::closesocket(attempt);
    mLastAttemptError = error;
  }
  return false;
}

void zSocket::attemptDue() {
  if (mSlot >= 0) KillTimer(GLBSocketWindow, SOCK_ATTEMPT_TIMER_BASE + mSlot);
  if (mState != SOCK_STATE_CONNECTING || mConnectReported) return;
  if (!startNextAttempt() && !attemptsUnderWay()) {
    mError = SOCK_ERR_CONNECT;
    postConnectFailure(mLastAttemptError);
  }
}

bool zSocket::attemptReported(SOCKET attempt, int error) {
  int32_t index = 0;
  while (index < HOST_ADDRESSES_MAX && (mAttempts[index] == 0 || mAttempts[index] != attempt)) ++index;
  if (index == HOST_ADDRESSES_MAX) return false;
  if (error == 0) {
    // The first to connect is the connection; the others are closed unheard.
    mSocket = attempt;
    endAttempts(attempt);
    return false;
  }
  ::closesocket(attempt);
  mAttempts[index] = 0;
  mLastAttemptError = error;
  if (startNextAttempt() || attemptsUnderWay()) return true;
  endAttempts(0);
  // As a connection's own FD_CONNECT leaves it, failed or not: no second connect on it.
  mConnectReported = true;
  mState = SOCK_STATE_OPEN;
  mError = SOCK_ERR_CONNECT;
  processEvent(SOCK_CB_CONNECTED, 0, error);
  return true;
}

LRESULT zSocket::handleSelectEvent(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  int events = WSAGETSELECTEVENT(lParam);
  int error = WSAGETSELECTERROR(lParam);
  // While the connect is being decided, an attempt's report decides it; the winner goes on
  // below as the connection.
  if (mState == SOCK_STATE_CONNECTING && !mConnectReported && (events & FD_CONNECT) &&
      attemptReported(static_cast<SOCKET>(wParam), error))
    return 0;
  if (mConnectFailure != 0 && static_cast<SOCKET>(wParam) == mSocket && (events & FD_CONNECT) &&
      !mConnectReported) {
    mConnectReported = true;
    processEvent(SOCK_CB_CONNECTED, 0, mConnectFailure);
    return 0;
  }
  // Events of a handle this socket no longer holds are stale.
  if (mSocket == 0 || static_cast<SOCKET>(wParam) != mSocket) return 0;
  if ((events & FD_CONNECT) && !mConnectReported) {
    mConnectReported = true;
    mState = SOCK_STATE_OPEN;
    processEvent(SOCK_CB_CONNECTED, error == 0 ? 1 : 0, error);
  }
  // While reading pauses, the bytes wait; the end of the pause announces them again.
  if ((events & FD_READ) && !mReadPaused) {
    mState = SOCK_STATE_OPEN;
    processEvent(SOCK_CB_DATAAVAILABLE, 1, 0);
  }
  if (events & FD_WRITE) {
    mState = SOCK_STATE_OPEN;
    flushSend();
  }
  if (events & FD_CLOSE) {
    close();
    processEvent(SOCK_CB_SOCKETCLOSED, 1, 0);  // the socket may be gone after this
  }
  return 0;
}

LRESULT zSocket::handleHostResolved(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  HANDLE task = reinterpret_cast<HANDLE>(wParam);
  bool numeric = mNumericPending && task == nullptr;
  if (!numeric && (mLookupTask == nullptr || task != mLookupTask)) return -1;
  int error = WSAGETASYNCERROR(lParam);
  if (!numeric) {
    mLookupTask = nullptr;
    if (error == 0) mAddresses = *mpLookupResult;
    if (error == 0 && mAddresses.count == 0) error = WSAHOST_NOT_FOUND;
    delete mpLookupResult;
    mpLookupResult = nullptr;
  }
  mNumericPending = false;
  if (error != 0) {
    mError = SOCK_ERR_LOOKUP;
    processEvent(SOCK_CB_HOSTRESOLVED, 0, error);
    return 0;
  }
  mAddress = onlyIPv4Address(mAddresses);
  mState = SOCK_STATE_RESOLVED;
  processEvent(SOCK_CB_HOSTRESOLVED, 1, 0);
  return 1;
}

int32_t zSocket::queueSend(const char* data, int32_t length) {
  if (mpSendQueue != nullptr && length > 0) mpSendQueue->append(data, static_cast<uint32_t>(length));
  flushSend();
  mState = SOCK_STATE_SENDING;
  return 0;
}

void zSocket::flushSend() {
  if (mpSendQueue == nullptr) return;
  // What is queued goes to the socket whole; after a short send the rest is offered again,
  // since WinSock posts FD_WRITE only after a send that failed with WSAEWOULDBLOCK.
  while (mpSendQueue->mLength > 0) {
    int n = ::send(mSocket, mpSendQueue->mpChars, static_cast<int>(mpSendQueue->mLength), 0);
    if (n == SOCKET_ERROR || n <= 0) break;
    mpSendQueue->consume(static_cast<uint32_t>(n));
  }
  selectEvents(mpSendQueue->mLength == 0 ? kReadClose : kReadWriteClose);
}

int32_t zSocket::send(const char* data, int32_t length) {
  selectEvents(kReadClose);
  return queueSend(data, length);
}

int32_t zSocket::receive(char* buffer, int32_t size) {
  if (mState != SOCK_STATE_OPEN) return 0;
  int n = ::recv(mSocket, buffer, size, 0);
  if (n > 0) return n;
  if (n < 0) mError = SOCK_ERR_RECV;
  return 0;
}

void zSocket::close() {
  endAttempts(0);
  if (mSocket != 0) {
    ::shutdown(mSocket, 2);
    ::closesocket(mSocket);
    mSocket = 0;
  }
  mState = SOCK_STATE_IDLE;
}

int zSocket::isAccepted() { return mState == SOCK_STATE_ACCEPTED; }

// ---- zClientSocket ----

LRESULT zClientSocket::handleSelectEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return zSocket::handleSelectEvent(window, message, wParam, lParam);
}

int32_t zClientSocket::resolveHost(const char* host, uint16_t port) {
  if (mState != SOCK_STATE_IDLE && mState != SOCK_STATE_RESOLVED) return 0;
  if (host == nullptr || mSlot < 0 || mLookupTask != nullptr || mNumericPending) return 0;
  mPort = htons(port);
  if (parseNumericHost(host, &mAddresses)) {
    // An address needs no lookup; its result still arrives through the window, after the
    // caller has returned, like a real lookup's.
    mAddress = onlyIPv4Address(mAddresses);
    mNumericPending = true;
    PostMessageA(GLBSocketWindow, SOCK_MSG_RESOLVED + mSlot, 0, 0);
    return 0;
  }
  mpLookupResult = new (std::nothrow) zHostAddresses();
  if (mpLookupResult == nullptr) return 0;
  mLookupTask = startHostLookup(GLBSocketWindow, SOCK_MSG_RESOLVED + mSlot, host, mpLookupResult);
  if (mLookupTask == nullptr) {
    delete mpLookupResult;
    mpLookupResult = nullptr;
    return 0;
  }
  return 1;
}

int32_t zClientSocket::connectToHost() {
  if (mState != SOCK_STATE_RESOLVED) return 0;
  mNextAttempt = 0;
  mLastAttemptError = 0;
  mConnectReported = false;
  if (startNextAttempt()) {
    mState = SOCK_STATE_CONNECTING;
    return 1;
  }
  // No address could even be tried: the failure is posted, so that it ends the check the
  // way a later failure does.
  mError = SOCK_ERR_CONNECT;
  postConnectFailure(mLastAttemptError);
  return 0;
}

// ---- zExecSocket ----

zExecSocket::~zExecSocket() {
  delete mpTls;
  delete[] mpTlsHost;
}

bool zExecSocket::startTls(const char* host, const char* pin) {
  if (mpTls != nullptr || host == nullptr) {
    mTlsFailure = TLS_ERR_HANDSHAKE;
    return false;
  }
  size_t length = std::strlen(host);
  mpTlsHost = new (std::nothrow) char[length + 1];
  mpTls = createTlsEngine();
  if (mpTlsHost == nullptr || mpTls == nullptr) {
    mTlsFailure = TLS_ERR_HANDSHAKE;
    return false;
  }
  std::memcpy(mpTlsHost, host, length + 1);
  std::snprintf(mTlsPin, sizeof mTlsPin, "%s", pin != nullptr ? pin : "");
  // Before the connect the handshake waits for it.
  if (mState == SOCK_STATE_OPEN || mState == SOCK_STATE_SENDING) beginHandshake();
  return mTlsFailure == 0;
}

const zCertificateDetails* zExecSocket::refusedCertificate() const {
  bool certificateFault = mTlsFailure == TLS_ERR_UNTRUSTED || mTlsFailure == TLS_ERR_EXPIRED ||
                          mTlsFailure == TLS_ERR_NAME || mTlsFailure == TLS_ERR_PIN;
  if (!certificateFault || mpTls == nullptr || mpTls->peerDetails().sha256[0] == '\0') return nullptr;
  return &mpTls->peerDetails();
}

void zExecSocket::beginHandshake() {
  // No server name is sent for an address (RFC 6066).
  unsigned char octets[4];
  const char* sniName = parseDottedAddress(mpTlsHost, octets) ? nullptr : mpTlsHost;
  if (!mpTls->start(sniName, mTlsPin)) {
    mTlsFailure = mpTls->failure() != 0 ? mpTls->failure() : TLS_ERR_HANDSHAKE;
    endTls(mTlsFailure);
    return;
  }
  flushTls();
}

void zExecSocket::flushTls() {
  char block[READ_BLOCK];
  int32_t n;
  while ((n = mpTls->takeOutgoing(block, READ_BLOCK)) > 0)
    if (mpSendQueue != nullptr) mpSendQueue->append(block, static_cast<uint32_t>(n));
  flushSend();
}

int32_t zExecSocket::send(const char* data, int32_t length) {
  if (mpTls == nullptr) return zClientSocket::send(data, length);
  // Nothing but the handshake goes out before it is done.
  if (!mTlsEnded && mpTls->state() == TLS_OPEN && mpTls->write(data, length)) flushTls();
  return 0;
}

void zExecSocket::endTls(int32_t failure) {
  mTlsFailure = failure;
  mTlsEnded = true;
  if (mSlot >= 0 && mSocket != 0)
    PostMessageA(GLBSocketWindow, SOCK_MSG_SELECT + mSlot, static_cast<WPARAM>(mSocket),
                 MAKELONG(FD_CLOSE, 0));
}

void zExecSocket::feedTls(const char* data, int32_t length, char* plain) {
  int32_t before = mpTls->state();
  if (before == TLS_HANDSHAKING && mTlsHeadLength < sizeof mTlsHead) {
    for (int32_t i = 0; i < length && mTlsHeadLength < sizeof mTlsHead; ++i)
      mTlsHead[mTlsHeadLength++] = static_cast<unsigned char>(data[i]);
    if (!startsLikeTls(mTlsHead, mTlsHeadLength)) {
      endTls(TLS_ERR_HANDSHAKE);
      return;
    }
  }
  int32_t after = mpTls->putReceived(data, length);
  flushTls();
  if (after == TLS_FAILED) {
    endTls(before == TLS_HANDSHAKING ? mpTls->failure() : TLS_ERR_NONE);
    return;
  }
  if (before == TLS_HANDSHAKING && after == TLS_OPEN) {
    // The engine has checked the chain; the names are judged here, alike on both builds.
    if (mTlsPin[0] == '\0' && !certificateCoversHost(mpTls->peerNames(), mpTlsHost)) {
      endTls(TLS_ERR_NAME);
      return;
    }
    mpExec->connected(1);
  }
  int32_t n;
  while (!mTlsEnded && (n = mpTls->read(plain, READ_BLOCK)) > 0) mpExec->dataAvailable(plain, n);
  if (mpTls->state() == TLS_FAILED) endTls(TLS_ERR_NONE);
}

void zExecSocket::readAvailable() {
  // A block for the bytes read and one for the plaintext the engine gives back.
  char buffer[2 * READ_BLOCK];
  int32_t n;
  int32_t total = 0;
  do {
    n = receive(buffer, READ_BLOCK);
    if (n <= 0) break;
    total += n;
    // An upgrade may begin inside dataAvailable: what follows goes through the engine.
    // After a failed TLS nothing more is read into anything.
    if (mpTls == nullptr)
      mpExec->dataAvailable(buffer, n);
    else if (!mTlsEnded)
      feedTls(buffer, n, buffer + READ_BLOCK);
  } while (total < READ_BUDGET);
  // The budget is spent and more may wait: the loop runs before the rest is read.
  if (n > 0) readBudgetSpent();
}

int32_t zExecSocket::processEvent(int32_t event, int32_t ok, int32_t error) {
  (void)error;
  switch (event) {
    case SOCK_CB_HOSTRESOLVED:
      mpExec->hostResolved(ok ? 1 : 0);
      break;
    case SOCK_CB_CONNECTED:
      // An implicit handshake reports the connect once it is done.
      if (ok && mpTls != nullptr) {
        beginHandshake();
        break;
      }
      mpExec->connected(ok ? 1 : 0);
      break;
    case SOCK_CB_DATAAVAILABLE:
      readAvailable();
      break;
    case SOCK_CB_SOCKETCLOSED:
      if (mpTls != nullptr && mpTls->state() == TLS_HANDSHAKING && mTlsFailure == 0)
        mTlsFailure = TLS_ERR_BROKEN;
      mpExec->socketClosed();
      break;
    default:
      break;
  }
  return 1;
}
