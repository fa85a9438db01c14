// The socket classes over Windows Sockets 1.1 in asynchronous mode.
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

// Offsets of the host entry that setHostAddress builds, as a lookup lays one out.
const int kAddressListOffset = 256;
const int kAddressOffset = 320;

// The first address of a host entry, or false when it holds none.
bool firstAddress(const char* entryBytes, uint32_t* address) {
  const hostent* entry = reinterpret_cast<const hostent*>(entryBytes);
  if (entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) return false;
  std::memcpy(address, entry->h_addr_list[0], 4);
  return true;
}

}  // namespace

// ---- zSocket ----

zSocket::zSocket(HINSTANCE instance, HWND parent)
    : mHostEntry(),
      mSocket(0),
      mSlot(-1),
      mState(SOCK_STATE_IDLE),
      mAddress(0),
      mPort(0),
      mError(0),
      mpSendQueue(nullptr),
      mLookupTask(nullptr),
      mpLookupEntry(nullptr),
      mNumericPending(false),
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
  if (mSlot >= 0 && GLBSocketWindow != nullptr) KillTimer(GLBSocketWindow, SOCK_TIMER_BASE + mSlot);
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
    // A lookup that cannot be cancelled any more still writes its entry and reports: the
    // entry outlives this socket until that report, and the slot stays taken till then.
    // Even a cancel that succeeds keeps the entry, since Wine reports all the same.
    bool refused = WSACancelAsyncRequest(mLookupTask) != 0;
    adoptOrphanLookup(mSlot, mLookupTask, mpLookupEntry, refused);
    mpLookupEntry = nullptr;
    mLookupTask = nullptr;
  }
  delete[] mpLookupEntry;
  mpLookupEntry = nullptr;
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

void zSocket::setHostAddress(uint32_t address) {
  std::memset(mHostEntry, 0, 16);
  hostent* entry = reinterpret_cast<hostent*>(mHostEntry);
  char** list = reinterpret_cast<char**>(mHostEntry + kAddressListOffset);
  entry->h_addrtype = AF_INET;
  entry->h_length = 4;
  entry->h_addr_list = list;
  list[0] = mHostEntry + kAddressOffset;
  list[1] = nullptr;
  std::memcpy(mHostEntry + kAddressOffset, &address, 4);
}

LRESULT zSocket::handleSelectEvent(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  int events = WSAGETSELECTEVENT(lParam);
  int error = WSAGETSELECTERROR(lParam);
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
  uint32_t address = mAddress;
  if (!numeric) {
    mLookupTask = nullptr;
    if (error == 0 && !firstAddress(mpLookupEntry, &address)) error = WSAHOST_NOT_FOUND;
    if (error == 0) setHostAddress(address);
    delete[] mpLookupEntry;
    mpLookupEntry = nullptr;
  }
  mNumericPending = false;
  if (error != 0) {
    mError = SOCK_ERR_LOOKUP;
    processEvent(SOCK_CB_HOSTRESOLVED, 0, error);
    return 0;
  }
  firstAddress(mHostEntry, &mAddress);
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
  uint32_t remaining = mpSendQueue->mLength;
  bool stop = false;
  while (remaining > 0 && !stop) {
    uint32_t chunkLimit = SEND_CHUNK;
    int chunk = static_cast<int>(remaining < chunkLimit ? remaining : chunkLimit);
    int n = ::send(mSocket, mpSendQueue->mpChars, chunk, 0);
    if (n == SOCKET_ERROR || n < 0) break;
    mpSendQueue->consume(static_cast<uint32_t>(n));
    remaining -= static_cast<uint32_t>(n);
    if (n < chunk) stop = true;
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
  mAddress = static_cast<uint32_t>(inet_addr(host));
  if (mAddress != INADDR_NONE) {
    // A dotted address needs no lookup; its result still arrives through the window, after
    // the caller has returned, like a real lookup's.
    setHostAddress(mAddress);
    mNumericPending = true;
    PostMessageA(GLBSocketWindow, SOCK_MSG_RESOLVED + mSlot, 0, 0);
    return 0;
  }
  mpLookupEntry = new (std::nothrow) char[HOST_ENTRY_SIZE];
  if (mpLookupEntry == nullptr) return 0;
  mLookupTask = WSAAsyncGetHostByName(GLBSocketWindow, SOCK_MSG_RESOLVED + mSlot, host,
                                      mpLookupEntry, HOST_ENTRY_SIZE);
  if (mLookupTask == nullptr) {
    delete[] mpLookupEntry;
    mpLookupEntry = nullptr;
    return 0;
  }
  return 1;
}

int32_t zClientSocket::connectToHost() {
  if (mState != SOCK_STATE_RESOLVED) return 0;
  mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (mSocket == INVALID_SOCKET) {
    int error = WSAGetLastError();
    mSocket = 0;
    mError = SOCK_ERR_SOCKET;
    postConnectFailure(error);
    return 0;
  }
  setKeepAlive(mSocket);
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = static_cast<u_short>(mPort);
  uint32_t target = 0;
  firstAddress(mHostEntry, &target);
  address.sin_addr.s_addr = target;
  selectEvents(kReadConnect);
  int result = ::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = WSAGetLastError();
  if (result >= 0 || error == WSAEWOULDBLOCK) {
    mState = SOCK_STATE_CONNECTING;
    return 1;
  }
  // WinSock posts no FD_CONNECT for a connect that fails inside the call: the failure is
  // posted here, so that it ends the check the way a later failure does.
  mError = SOCK_ERR_CONNECT;
  postConnectFailure(error);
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
