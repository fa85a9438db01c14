// The loopback redirect of a sign-in (RFC 8252 section 7.3): a listener on 127.0.0.1 and a
// free port that takes the browser's one request to http://127.0.0.1:PORT/ carrying the
// authorization code and the sign-in's state. Everything else is refused without effect, and
// the listener goes on waiting: another path or state, a request line that does not fit in
// REDIRECT_REQUEST_MAX bytes, a second connection while one is being read. Nothing comes
// within the time limit: the wait ends. All on the message loop (WinSock's asynchronous mode).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winapi.h"

enum {
  // The browser's request as read (its request line must end within it).
  REDIRECT_REQUEST_MAX = 8192,
  // An authorization code's area with its NUL.
  REDIRECT_CODE_SIZE = 2048,
  // How long a sign-in waits for the browser's redirect, by default.
  REDIRECT_WAIT_MS = 5 * 60 * 1000
};

enum zRedirectOutcome : int16_t {
  REDIRECT_CODE = 0,  // the code came with the right state
  REDIRECT_DENIED,    // the provider sent an error (the user declined) with the right state
  REDIRECT_TIMED_OUT  // no accepted request within the time limit
};

class zRedirectReceiver {
 public:
  // The wait ended, on the message loop, never inside start(); code (REDIRECT_CODE only) is
  // borrowed for the call. The listener is closed already and may be started again or
  // destroyed inside the call.
  virtual void redirectEnded(zRedirectOutcome outcome, const char* code) = 0;

 protected:
  ~zRedirectReceiver() = default;
};

class zRedirectListener {
 public:
  zRedirectListener() = default;
  ~zRedirectListener();
  zRedirectListener(const zRedirectListener&) = delete;
  zRedirectListener& operator=(const zRedirectListener&) = delete;

  // Listens for a redirect carrying state (at most 127 characters), for waitMs. False when no
  // listening socket could be made; true when the receiver will hear the end.
  bool start(const char* state, uint32_t waitMs, zRedirectReceiver* receiver);
  // Stops waiting; the receiver hears nothing more.
  void stop();
  // The redirect_uri the provider is given: "http://127.0.0.1:PORT/" (empty when stopped).
  const char* redirectUri() const { return mRedirectUri; }

  // The window's events (public for its procedure).
  void listenerEvent(LPARAM lParam);
  void connectionEvent(WPARAM socket, LPARAM lParam);
  void timedOut();

 private:
  // Judges the request line read so far; true when it ended the wait.
  bool judgeRequest();
  void answer(const char* status, const char* text);
  void dropConnection();
  void end(zRedirectOutcome outcome, const char* code);

  HWND mWindow = nullptr;
  SOCKET mListener = INVALID_SOCKET;
  SOCKET mConnection = INVALID_SOCKET;
  zRedirectReceiver* mpReceiver = nullptr;
  char mState[128] = "";
  char mRedirectUri[32] = "";
  char* mpRequest = nullptr;  // REDIRECT_REQUEST_MAX bytes while listening
  size_t mGot = 0;
};
