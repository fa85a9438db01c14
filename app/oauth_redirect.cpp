// The loopback listener's socket, its one connection at a time, and the reading of the
// browser's request line.
#include "app/oauth_redirect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/globals.h"

namespace {

// The two socket messages are separate so that RedirectWndProc can tell an event of the listening
// socket from one of the accepted connection; both arrive at the same hidden window.
enum { REDIRECT_MSG_LISTENER = WM_USER + 1, REDIRECT_MSG_CONNECTION = WM_USER + 2, REDIRECT_TIMER = 1 };

const char kRedirectWindowClass[] = "TarnHiddenRedirectWindow";
// Sent when the sign-in ends with a code and also when it ends with an error, so its words fit
// both.
const char kSignedInPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarnwell</title></head>"
    "<body><p>You can close this window</p></body></html>";
const char kRefusedPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarnwell</title></head>"
    "<body><p>This is not the sign-in Tarnwell is waiting for.</p></body></html>";

// Hands the hidden window's messages to the listener kept in its extra bytes. That slot is zero
// while the window is being created and again once stop() has cleared it, and messages in those
// spans get the default handling. After a listener call nothing here touches the listener, because
// the call may have ended the wait.
LRESULT CALLBACK RedirectWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  zRedirectListener* listener = reinterpret_cast<zRedirectListener*>(GetWindowLongPtrA(window, 0));
  if (listener == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case REDIRECT_MSG_LISTENER:
      listener->listenerEvent(lParam);
      return 0;
    case REDIRECT_MSG_CONNECTION:
      listener->connectionEvent(wParam, lParam);
      return 0;
    case WM_TIMER:
      if (wParam == REDIRECT_TIMER) listener->timedOut();
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of name in a query (text, length bytes), percent- and plus-decoded into out
// (size bytes with the NUL): 1 when found and it fits, 0 when absent, -1 when it does not
// fit, is malformed or holds a control character.
int queryValue(const char* text, size_t length, const char* name, char* out, size_t size) {
  // The name must fill everything before the '=': looking for "code", the pair "codex=1" is passed
  // over because the byte after the four matched ones is 'x'. The first pair that matches decides
  // the result, even when its value is malformed.
  size_t nameLength = std::strlen(name);
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '&') ++end;
    if (end - at > nameLength && std::memcmp(text + at, name, nameLength) == 0 && text[at + nameLength] == '=') {
      size_t used = 0;
      for (size_t i = at + nameLength + 1; i < end; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (c == '+') {
          c = ' ';
        } else if (c == '%') {
          // Both digits must lie before the end of this pair, so "%4" at the end of a value gives
          // -1 instead of reading into the next pair. "%2F" gives 2 * 16 + 15 = 47, a '/'.
          int high = i + 2 < end ? hexValue(text[i + 1]) : -1;
          int low = i + 2 < end ? hexValue(text[i + 2]) : -1;
          if (high < 0 || low < 0) return -1;
          c = high * 16 + low;
          i += 2;
        }
        // Checked after decoding, so "%00" is refused too and can't cut the C string short. One
        // byte is kept for the NUL: a 64-byte out takes at most 63 characters.
        if (c < 0x20 || c == 0x7f || used + 1 >= size) return -1;
        out[used++] = static_cast<char>(c);
      }
      out[used] = '\0';
      return 1;
    }
    at = end + 1;
  }
  return 0;
}

}  // namespace

zRedirectListener::~zRedirectListener() { stop(); }

// Opens the listener on a loopback port and starts the one timer for the whole wait. A wait
// already running is stopped first, without a word to its receiver. On false everything made so
// far has been released and the receiver is never called. A state that would not fit mState is
// refused, since a shortened one could never equal the browser's.
bool zRedirectListener::start(const char* state, uint32_t waitMs, zRedirectReceiver* receiver) {
  stop();
  if (receiver == nullptr || std::strlen(state) >= sizeof mState) return false;
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RedirectWndProc;
    // Room for the one pointer RedirectWndProc reads at offset 0.
    windowClass.cbWndExtra = sizeof(void*);
    windowClass.hInstance = GLBInstance;
    windowClass.lpszClassName = kRedirectWindowClass;
    registered = RegisterClassA(&windowClass) != 0;
  }
  mpRequest = static_cast<char*>(std::malloc(REDIRECT_REQUEST_MAX));
  mWindow = CreateWindowExA(0, kRedirectWindowClass, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, GLBInstance, nullptr);
  mListener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = 0;  // a free port the system chooses
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof local;
  bool listening = mpRequest != nullptr && mWindow != nullptr && mListener != INVALID_SOCKET &&
                   bind(mListener, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                   listen(mListener, 1) == 0 &&
                   getsockname(mListener, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  if (listening) {
    // Set before the socket events and the timer are asked for, so that their first message
    // already finds the listener.
    SetWindowLongPtrA(mWindow, 0, reinterpret_cast<LONG_PTR>(this));
    listening = WSAAsyncSelect(mListener, mWindow, REDIRECT_MSG_LISTENER, FD_ACCEPT) == 0 &&
                SetTimer(mWindow, REDIRECT_TIMER, waitMs, nullptr) != 0;
  }
  if (!listening) {
    stop();
    return false;
  }
  std::snprintf(mState, sizeof mState, "%s", state);
  // The port is known only now: bind was given 0, and getsockname put the chosen one into local.
  std::snprintf(mRedirectUri, sizeof mRedirectUri, "http://127.0.0.1:%u/", static_cast<unsigned>(ntohs(local.sin_port)));
  mpReceiver = receiver;
  return true;
}

// Releases everything and forgets the receiver without calling it. It may be called repeatedly or
// on a half-finished start, as each handle is tested and then reset.
void zRedirectListener::stop() {
  dropConnection();
  if (mListener != INVALID_SOCKET) closesocket(mListener);
  mListener = INVALID_SOCKET;
  if (mWindow != nullptr) {
    KillTimer(mWindow, REDIRECT_TIMER);
    // Cleared before DestroyWindow, whose own messages then no longer reach the listener.
    SetWindowLongPtrA(mWindow, 0, 0);
    DestroyWindow(mWindow);
  }
  mWindow = nullptr;
  std::free(mpRequest);
  mpRequest = nullptr;
  mpReceiver = nullptr;
  mRedirectUri[0] = '\0';
  mState[0] = '\0';
}

void zRedirectListener::dropConnection() {
  if (mConnection != INVALID_SOCKET) closesocket(mConnection);
  mConnection = INVALID_SOCKET;
  mGot = 0;
}

void zRedirectListener::listenerEvent(LPARAM lParam) {
  if (WSAGETSELECTEVENT(lParam) != FD_ACCEPT || mListener == INVALID_SOCKET) return;
  // Accepted even when a connection is already being read: Winsock posts the next FD_ACCEPT only
  // after accept has been called.
  SOCKET accepted = accept(mListener, nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return;
  // One connection at a time: another while the first is read is closed unread.
  if (mConnection != INVALID_SOCKET) {
    closesocket(accepted);
    return;
  }
  mConnection = accepted;
  mGot = 0;
  // The accepted socket inherits the listener's event selection, so it has to be given its own
  // message and events.
  if (WSAAsyncSelect(mConnection, mWindow, REDIRECT_MSG_CONNECTION, FD_READ | FD_CLOSE) != 0) dropConnection();
}

void zRedirectListener::connectionEvent(WPARAM socket, LPARAM lParam) {
  // A late event of a connection already closed, whose handle may be reused.
  if (static_cast<SOCKET>(socket) != mConnection || mConnection == INVALID_SOCKET) return;
  if (WSAGETSELECTEVENT(lParam) == FD_CLOSE) {
    dropConnection();
    return;
  }
  // Appends to what came before, since a request line may arrive in several pieces. The socket is
  // non-blocking, so WSAEWOULDBLOCK only means nothing is there yet and the connection is kept.
  int got = recv(mConnection, mpRequest + mGot, static_cast<int>(REDIRECT_REQUEST_MAX - mGot), 0);
  if (got <= 0) {
    if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) dropConnection();
    return;
  }
  mGot += static_cast<size_t>(got);
  // After true the connection is gone and the receiver may already have run, so no member is
  // touched any more.
  if (judgeRequest()) return;
  // A request line longer than the whole area is refused.
  if (mConnection != INVALID_SOCKET && mGot == REDIRECT_REQUEST_MAX) {
    // The area is full without a line end. The next recv would have room for zero bytes, so the
    // connection can't go on.
    answer("414 URI Too Long", kRefusedPage);
    dropConnection();
  }
}

void zRedirectListener::timedOut() { end(REDIRECT_TIMED_OUT, nullptr); }

// Returns false only while the request line is incomplete; otherwise it has answered and either
// ended the wait or dropped the connection. Header lines after the first are ignored.
bool zRedirectListener::judgeRequest() {
  const char* lineEnd = static_cast<const char*>(std::memchr(mpRequest, '\n', mGot));
  if (lineEnd == nullptr) return false;  // wait for the rest of the line
  size_t lineLength = static_cast<size_t>(lineEnd - mpRequest);
  if (lineLength > 0 && mpRequest[lineLength - 1] == '\r') --lineLength;
  // "GET /?code=...&state=... HTTP/1.1"; the path of the redirect_uri is "/".
  const char* line = mpRequest;
  const char* target = line + 4;
  // The first space after the method ends the target, and the version must then finish the line
  // exactly. In "GET /?code=ab&state=xy HTTP/1.1" that space is at 22, and 22 + 9 is the line's
  // length, 31. A second space inside the target breaks the sum and the request is refused.
  const char* targetEnd = static_cast<const char*>(std::memchr(target, ' ', lineLength > 4 ? lineLength - 4 : 0));
  bool wellFormed = lineLength > 4 && std::memcmp(line, "GET ", 4) == 0 && targetEnd != nullptr &&
                    (std::strncmp(targetEnd, " HTTP/1.1", 9) == 0 || std::strncmp(targetEnd, " HTTP/1.0", 9) == 0) &&
                    static_cast<size_t>(targetEnd + 9 - line) == lineLength;
  const char* query = nullptr;
  if (wellFormed && targetEnd - target >= 2 && target[0] == '/' && target[1] == '?') query = target + 2;
  char state[sizeof mState];
  char code[REDIRECT_CODE_SIZE];
  char error[64];
  size_t queryLength = query != nullptr ? static_cast<size_t>(targetEnd - query) : 0;
  bool rightState = query != nullptr && queryValue(query, queryLength, "state", state, sizeof state) == 1 &&
                    std::strcmp(state, mState) == 0;
  // Code and error are looked up only under the right state, so a request from another page can
  // neither deliver a code nor end the wait with a denial.
  int hasCode = rightState ? queryValue(query, queryLength, "code", code, sizeof code) : 0;
  int hasError = rightState ? queryValue(query, queryLength, "error", error, sizeof error) : 0;
  // An error that is present but unreadable gives -1, which fits neither branch, so the request is
  // refused even with a good code beside it.
  if (hasCode == 1 && code[0] != '\0' && hasError == 0) {
    answer("200 OK", kSignedInPage);
    end(REDIRECT_CODE, code);
    return true;
  }
  if (hasError == 1) {
    answer("200 OK", kSignedInPage);
    end(REDIRECT_DENIED, nullptr);
    return true;
  }
  // Another path, a state not this sign-in's, no code: refused, and the wait goes on.
  answer("400 Bad Request", kRefusedPage);
  dropConnection();
  return true;
}

// The length passed to send is the one snprintf reports, so the head has to stay below 256 bytes
// whatever status is given. The caller closes the connection afterwards.
void zRedirectListener::answer(const char* status, const char* text) {
  char head[256];
  int length = std::snprintf(head, sizeof head,
                             "HTTP/1.1 %s\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %u\r\n"
                             "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                             status, static_cast<unsigned>(std::strlen(text)));
  // Small enough for the socket's send buffer: a short write only shortens the page.
  if (length > 0) send(mConnection, head, length, 0);
  send(mConnection, text, static_cast<int>(std::strlen(text)), 0);
  // Ends only the sending side, which tells the browser the page is complete.
  shutdown(mConnection, 1);
}

// Closes everything before the receiver is told, so the receiver may start the listener again from
// inside redirectEnded. The receiver pointer is taken first because stop() clears it. The code
// lives in this call's own buffer and is valid only until redirectEnded returns.
void zRedirectListener::end(zRedirectOutcome outcome, const char* code) {
  zRedirectReceiver* receiver = mpReceiver;
  char kept[REDIRECT_CODE_SIZE] = "";
  if (code != nullptr) std::snprintf(kept, sizeof kept, "%s", code);
  stop();
  if (receiver != nullptr) receiver->redirectEnded(outcome, outcome == REDIRECT_CODE ? kept : nullptr);
}
