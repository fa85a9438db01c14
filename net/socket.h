// The asynchronous TCP client socket: zSocket (handle, state, send queue, network events),
// zClientSocket (name lookup and connect) and zExecSocket (reports to a zSocketExec).
// Results arrive as messages to the hidden socket window and are handled on the program's
// one thread; what the executor may do from each report is stated in net/socket_exec.h.
#pragma once

#include <cstdint>

#include "net/char_buffer.h"
#include "net/host_addresses.h"
#include "net/net_limits.h"
#include "net/socket_exec.h"
#include "platform/tls_engine.h"
#include "platform/winapi.h"

enum {
  SOCK_STATE_IDLE = 0,
  SOCK_STATE_RESOLVED = 2,
  SOCK_STATE_CONNECTING = 3,
  SOCK_STATE_ACCEPTED = 4,
  SOCK_STATE_SENDING = 5,
  SOCK_STATE_OPEN = 6
};

enum {
  SOCK_ERR_LOOKUP = 3,
  SOCK_ERR_SOCKET = 4,
  SOCK_ERR_CONNECT = 5,
  SOCK_ERR_RECV = 7,
  SOCK_ERR_STARTUP = 8,
  SOCK_ERR_NO_SLOT = 9  // all socket table entries were taken
};

enum {
  SOCK_CB_HOSTRESOLVED = 1,
  SOCK_CB_CONNECTED = 2,
  SOCK_CB_DATAAVAILABLE = 3,
  SOCK_CB_SOCKETCLOSED = 4
};

enum {
  SOCK_MSG_RESOLVED = WM_USER,
  SOCK_MSG_SELECT = WM_USER + 100,
  SOCKET_SLOTS = 100,
  // Timer identifiers of the socket window: slot + SOCK_TIMER_BASE.
  SOCK_TIMER_BASE = 1,
  // The timer that starts a connect's next attempt beside those under way: slot +
  // SOCK_ATTEMPT_TIMER_BASE.
  SOCK_ATTEMPT_TIMER_BASE = SOCK_TIMER_BASE + SOCKET_SLOTS
};

class zSocket {
 public:
  zSocket(HINSTANCE instance, HWND parent);
  zSocket(const zSocket&) = delete;
  zSocket& operator=(const zSocket&) = delete;

  virtual LRESULT handleSelectEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual int32_t queueSend(const char* data, int32_t length);
  virtual void flushSend();
  virtual ~zSocket();
  virtual int32_t send(const char* data, int32_t length);
  virtual int32_t receive(char* buffer, int32_t size);
  virtual void close();
  virtual int isAccepted();
  virtual int32_t processEvent(int32_t event, int32_t ok, int32_t error) = 0;

  LRESULT handleHostResolved(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Stops reading until the pause is over; then selecting the events again makes WinSock
  // announce the waiting bytes with a new FD_READ.
  void pauseReading();
  // After a spent budget: pauses once the stream has gone on for READ_STREAM_MS, else lets
  // the FD_READ that the last recv re-enabled come at once.
  void readBudgetSpent();
  void resumeReading();
  // The connect's next address is due beside those under way (the attempt timer).
  void attemptDue();

  // The addresses the connect tries, in their order: a lookup's, or the one address given.
  zHostAddresses mAddresses;
  SOCKET mSocket;
  int32_t mSlot;
  int32_t mState;
  // The server's IPv4 address, to be kept for the next check, when its name stands for no
  // other (onlyIPv4Address); 0 otherwise.
  uint32_t mAddress;
  uint32_t mPort;
  int32_t mError;
  zCharBuffer* mpSendQueue;

 protected:
  // The lookup under way, matched against each completion so that none reaches the wrong
  // socket; its thread writes the addresses into a block of its own.
  HANDLE mLookupTask;
  zHostAddresses* mpLookupResult;
  bool mNumericPending;
  // The connect's attempts (RFC 8305): one socket per address tried so far, 0 once it has
  // failed or the connect is decided; the next address to try; the last attempt's failure.
  SOCKET mAttempts[HOST_ADDRESSES_MAX];
  int32_t mNextAttempt;
  int mLastAttemptError;
  // A connect that failed at once, reported later as a failed FD_CONNECT; and whether the
  // connect's outcome has been reported, so that it is reported once.
  int mConnectFailure;
  bool mConnectReported;
  bool mReadPaused;
  // Whether budgets were spent since the last pause, and when the first of them was.
  bool mReadStreaming;
  DWORD mReadStreamStart;
  long mSelectedEvents;

  void selectEvents(long events);
  // Starts the next address's connect; false when none is left that could be started.
  bool startNextAttempt();
  bool attemptsUnderWay() const;
  // Closes every attempt but keep (0: all) and stops the attempt timer.
  void endAttempts(SOCKET keep);
  // An attempt's FD_CONNECT: the first that succeeds is the connection; a failure lets the
  // next address start at once, and the last failure is the connect's. True when the event
  // was an attempt's and is handled.
  bool attemptReported(SOCKET attempt, int error);
  // Reports a connect that failed inside the call, through the message loop.
  void postConnectFailure(int error);

 private:
  void forgetLookup();
};

class zClientSocket : public zSocket {
 public:
  zClientSocket(HINSTANCE instance, HWND parent) : zSocket(instance, parent) {}
  ~zClientSocket() override {}

  LRESULT handleSelectEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual int32_t resolveHost(const char* host, uint16_t port);
  virtual int32_t connectToHost();
};

// With TLS the executor still sees plaintext and the same four events: an implicit
// handshake reports connected once it is done, an upgrade reports connected(1) when it is
// done, and a failed handshake closes the socket and reports socketClosed with
// mTlsFailure set.
class zExecSocket : public zClientSocket {
 public:
  zExecSocket(HINSTANCE instance, HWND parent, zSocketExec* exec)
      : zClientSocket(instance, parent), mpExec(exec), mpTls(nullptr), mTlsFailure(0),
        mpTlsHost(nullptr), mTlsPin(), mTlsEnded(false), mTlsHead(), mTlsHeadLength(0) {}
  ~zExecSocket() override;

  int32_t send(const char* data, int32_t length) override;
  int32_t processEvent(int32_t event, int32_t ok, int32_t error) override;
  // Speaks TLS with the server named host: before the connect, from the connect on (the
  // handshake follows it); on an open connection, from now on. False, with mTlsFailure
  // set, when no handshake could be begun. With a pin (64 lowercase hex digits) only the
  // certificate whose SHA-256 it is will do; null or empty: the usual checks.
  bool startTls(const char* host, const char* pin = nullptr);
  // The certificate the handshake was refused for (untrusted, expired, another name or not
  // the pinned one); null after any other end.
  const zCertificateDetails* refusedCertificate() const;

  zSocketExec* mpExec;  // not owned
  zTlsEngine* mpTls;
  int32_t mTlsFailure;  // a TLS_ERR_ value once the handshake failed

 private:
  void readAvailable();
  // Received bytes through the engine, and the plaintext they gave to the executor.
  void feedTls(const char* data, int32_t length, char* plain);
  void flushTls();
  // Starts the engine's handshake; one that cannot start ends the connection (endTls).
  void beginHandshake();
  // Ends a connection whose TLS failed: the close is reported through the message loop,
  // since the executor may destroy the socket from it.
  void endTls(int32_t failure);

  char* mpTlsHost;
  char mTlsPin[TLS_PIN_SIZE];
  bool mTlsEnded;
  // The first bytes the server sent in the handshake, to see that they are TLS at all.
  unsigned char mTlsHead[2];
  size_t mTlsHeadLength;
};
