// The HTTPS requests' slots, their WinHTTP session and the hidden window that carries WinHTTP's
// notifications onto the program's thread.
#include "net/https_request.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/net_limits.h"
#include "platform/globals.h"

namespace {

// The hidden window's messages, one per notification the requests act on; wParam is the
// request's context, lParam the notification's number (bytes, or the error).
enum {
  // HttpsWndProc accepts the range from the first of these to the last, so a new message belongs
  // between HTTPS_MSG_SENT and HTTPS_MSG_CLOSED.
  HTTPS_MSG_SENT = WM_USER,
  HTTPS_MSG_HEADERS,
  HTTPS_MSG_DATA,
  HTTPS_MSG_READ,
  HTTPS_MSG_ERROR,
  HTTPS_MSG_CLOSED
};

const char kHttpsWindowClass[] = "TarnHiddenHttpsWindow";
const char kFormHeaders[] =
    "Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n";

// One request as WinHTTP sees it. A slot is reused only after WinHTTP's HANDLE_CLOSING for
// its request, since until then WinHTTP may still write into its response area; its
// generation, part of the request's context, tells a late notification from a new one.
struct Slot {
  zHttpsRequest* owner;  // null once ended or cancelled
  uint32_t generation;
  bool inUse;            // until HANDLE_CLOSING
  HINTERNET connection;
  HINTERNET request;
  char* form;            // the body WinHTTP sends from
  char* response;        // HTTPS_RESPONSE_MAX_BYTES + 1
  // Bytes of the response read so far, at most HTTPS_RESPONSE_MAX_BYTES; the next read goes in at
  // this offset.
  size_t got;
  // 0 until the response's headers have come.
  int status;
};

// The slots are used on the program's thread only, so they need no lock; WinHTTP's callback reads
// nothing of this state but gWindow.
Slot gSlots[HTTPS_SLOTS];
HINTERNET gSession = nullptr;
HWND gWindow = nullptr;
uint32_t gGeneration = 0;

// The low byte is the slot plus one, so the context is never 0, the value the callback ignores.
// Slot 2 in generation 5 gives 0x503.
DWORD_PTR contextOf(int slot) {
  return static_cast<DWORD_PTR>((gSlots[slot].generation << 8) | static_cast<uint32_t>(slot + 1));
}

// The slot a notification's context names while it is still that request's, else -1.
int slotOf(WPARAM context) {
  int slot = static_cast<int>(context & 0xff) - 1;
  if (slot < 0 || slot >= HTTPS_SLOTS || !gSlots[slot].inUse) return -1;
  // A slot taken again has a new generation, so a message still queued for its former request
  // fails here.
  if (static_cast<uint32_t>(context >> 8) != gSlots[slot].generation) return -1;
  return slot;
}

// On WinHTTP's threads: only post.
void CALLBACK httpsCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  // Only the request is given a context, in WinHttpSendRequest.
  if (context == 0) return;  // the connection's own closing
  UINT message = 0;
  LPARAM value = 0;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      message = HTTPS_MSG_SENT;
      break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      message = HTTPS_MSG_HEADERS;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      message = HTTPS_MSG_DATA;
      // The count lies in memory that is WinHTTP's during the callback, so its value is copied
      // into the message and not its address.
      value = information != nullptr ? static_cast<LPARAM>(*static_cast<DWORD*>(information)) : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      message = HTTPS_MSG_READ;
      // For a finished read the count comes in length; information points to the buffer.
      value = static_cast<LPARAM>(length);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      message = HTTPS_MSG_ERROR;
      value = information != nullptr ? static_cast<LPARAM>(static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError)
                                     : static_cast<LPARAM>(ERROR_WINHTTP_CONNECTION_ERROR);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      message = HTTPS_MSG_CLOSED;
      break;
    default:
      // The session also subscribes to notifications that no step of a request waits for, such as
      // a handle's creation.
      return;
  }
  PostMessageA(gWindow, message, static_cast<WPARAM>(context), value);
}

// Widens an ASCII text into WinHTTP's UTF-16.
void widen(const char* text, size_t length, WCHAR* out) {
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  out[length] = 0;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// No colon, bracket or @ belongs to a host here, so an IPv6 literal or a user name before the host
// makes readHttpsUrl refuse the URL.
bool hostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Declared ahead because ensureSession registers it, while its body needs zHttpsSlots, defined
// further down.
LRESULT CALLBACK HttpsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Makes the window and the session at the first request and keeps both for later ones. After a
// failure the next call tries again with whatever is still missing.
bool ensureSession() {
  // The window comes before the session, since the callback posts to it. It belongs to the thread
  // that makes this call, and that thread's message loop must run for any request to proceed.
  if (gWindow == nullptr) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HttpsWndProc;
    windowClass.hInstance = GLBInstance;
    windowClass.lpszClassName = kHttpsWindowClass;
    // The result is not needed: without the class the window cannot be created, and on a second
    // try the class may be registered already.
    RegisterClassA(&windowClass);
    gWindow = CreateWindowExA(0, kHttpsWindowClass, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, GLBInstance, nullptr);
    if (gWindow == nullptr) return false;
  }
  if (gSession != nullptr) return true;
  WCHAR agent[16];
  widen("Tarnwell", 8, agent);
  // The system's proxy settings: the automatic ones where the system has them (Windows 8.1
  // and later), else those set for WinHTTP.
  gSession = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                         WINHTTP_FLAG_ASYNC);
  if (gSession == nullptr)
    gSession = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                           WINHTTP_FLAG_ASYNC);
  if (gSession == nullptr) return false;
  // In order: name lookup, connection, sending, receiving.
  WinHttpSetTimeouts(gSession, HTTPS_CONNECT_MS, HTTPS_CONNECT_MS, HTTPS_RECEIVE_MS, HTTPS_RECEIVE_MS);
  // Set on the session before any connection is made from it, since handles inherit the callback
  // when they are created.
  if (WinHttpSetStatusCallback(gSession, httpsCallback,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    WinHttpCloseHandle(gSession);
    // A session without the callback would never report anything, so it is dropped and the next
    // call opens a new one.
    gSession = nullptr;
    return false;
  }
  return true;
}

// Closes the slot's handles; the slot is free again at its HANDLE_CLOSING.
void closeSlot(int slot) {
  Slot& entry = gSlots[slot];
  entry.owner = nullptr;
  if (entry.request != nullptr) WinHttpCloseHandle(entry.request);
  if (entry.connection != nullptr) WinHttpCloseHandle(entry.connection);
  entry.request = nullptr;
  entry.connection = nullptr;
}

// Only for a slot WinHTTP has finished with: at HTTPS_MSG_CLOSED, or when sending never started.
void freeSlot(int slot) {
  Slot& entry = gSlots[slot];
  std::free(entry.form);
  std::free(entry.response);
  entry.form = nullptr;
  entry.response = nullptr;
  entry.inUse = false;
}

}  // namespace

// The slots' side of a request, a friend of zHttpsRequest.
struct zHttpsSlots {
  // Ends a request from the window procedure: a status with error 0 for a complete response,
  // status 0 with an error otherwise.
  static void end(int slot, int status, DWORD error) {
    Slot& entry = gSlots[slot];
    // Read before closeSlot, which clears it.
    zHttpsRequest* owner = entry.owner;
    closeSlot(slot);
    if (owner == nullptr) return;
    zHttpsListener* listener = owner->mpListener;
    // The request is idle again before the listener hears of it, so the listener may call post()
    // on it at once or destroy it; nothing of the owner is touched after the call.
    owner->mSlot = -1;
    owner->mpListener = nullptr;
    // A response cut short is not handed out: without a status the body is empty. The buffer
    // outlives closeSlot, since it is freed only when the closing message is handled.
    size_t length = status != 0 ? entry.got : 0;
    entry.response[length] = '\0';
    listener->httpsEnded(owner, status, entry.response, length, error);
  }
  static void detach(zHttpsRequest* request) {
    request->mSlot = -1;
    request->mpListener = nullptr;
  }
};

namespace {

// Drives a request one step per message: sent, headers, then data and read in turn until no bytes
// are left. Each step starts at most one WinHTTP operation, whose notification brings the next
// message; a call that fails at once ends the request.
LRESULT CALLBACK HttpsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < HTTPS_MSG_SENT || message > HTTPS_MSG_CLOSED) return DefWindowProcA(window, message, wParam, lParam);
  int slot = slotOf(wParam);
  if (slot < 0) return 0;
  Slot& entry = gSlots[slot];
  // Handled before the owner is looked at, because an ended or cancelled request has none and its
  // slot must still be freed.
  if (message == HTTPS_MSG_CLOSED) {
    freeSlot(slot);
    return 0;
  }
  if (entry.owner == nullptr || entry.request == nullptr) return 0;  // ended: WinHTTP's last words
  switch (message) {
    case HTTPS_MSG_SENT:
      if (!WinHttpReceiveResponse(entry.request, nullptr)) zHttpsSlots::end(slot, 0, GetLastError());
      break;
    case HTTPS_MSG_HEADERS: {
      DWORD status = 0;
      DWORD size = sizeof status;
      if (!WinHttpQueryHeaders(entry.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        zHttpsSlots::end(slot, 0, GetLastError());
        break;
      }
      entry.status = static_cast<int>(status);
      if (!WinHttpQueryDataAvailable(entry.request, nullptr)) zHttpsSlots::end(slot, 0, GetLastError());
      break;
    }
    case HTTPS_MSG_DATA: {
      size_t available = static_cast<size_t>(lParam);
      // Tested before the room, so a response of exactly HTTPS_RESPONSE_MAX_BYTES still ends well.
      if (available == 0) {
        zHttpsSlots::end(slot, entry.status, 0);
        break;
      }
      size_t room = HTTPS_RESPONSE_MAX_BYTES - entry.got;
      if (room == 0) {
        zHttpsSlots::end(slot, 0, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        break;
      }
      // With 70000 bytes available and none read, 65536 are asked for; if more follow, the next
      // round finds no room and ends the request with an error.
      DWORD toRead = static_cast<DWORD>(available < room ? available : room);
      if (!WinHttpReadData(entry.request, entry.response + entry.got, toRead, nullptr))
        zHttpsSlots::end(slot, 0, GetLastError());
      break;
    }
    case HTTPS_MSG_READ:
      if (lParam == 0) {
        zHttpsSlots::end(slot, entry.status, 0);
        break;
      }
      // toRead never exceeded the room left, so the sum stays within the buffer and its last byte
      // stays free for the NUL.
      entry.got += static_cast<size_t>(lParam);
      if (!WinHttpQueryDataAvailable(entry.request, nullptr)) zHttpsSlots::end(slot, 0, GetLastError());
      break;
    case HTTPS_MSG_ERROR:
      zHttpsSlots::end(slot, 0, static_cast<DWORD>(lParam));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// form must hold a NUL-terminated text already, empty for the first field. The name is copied as
// it is; only the value is encoded, so "a b" becomes a%20b.
bool appendFormField(char* form, size_t size, const char* name, const char* value) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t start = std::strlen(form);
  size_t at = start;
  auto put = [&](char c) {
    // Keeps one byte back for the NUL.
    if (at + 1 >= size) return false;
    form[at++] = c;
    return true;
  };
  bool fits = start == 0 || put('&');
  for (const char* c = name; fits && *c != '\0'; ++c) fits = put(*c);
  fits = fits && put('=');
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); fits && *c != '\0'; ++c)
    fits = unreserved(*c) ? put(static_cast<char>(*c)) : put('%') && put(kHex[*c >> 4]) && put(kHex[*c & 15]);
  // When something did not fit, the NUL goes back to the old end, which cuts off the part already
  // written.
  form[fits ? at : start] = '\0';
  return fits;
}

// The scheme must be in lower case. On false, parts may be partly filled and must not be used.
bool readHttpsUrl(const char* url, zHttpsUrl* parts) {
  const char* at;
  if (std::strncmp(url, "https://", 8) == 0) {
    parts->secure = true;
    at = url + 8;
  } else if (std::strncmp(url, "http://", 7) == 0) {
    parts->secure = false;
    at = url + 7;
  } else {
    return false;
  }
  size_t hostLength = 0;
  while (hostCharacter(at[hostLength])) ++hostLength;
  if (hostLength == 0 || hostLength >= sizeof parts->host) return false;
  std::memcpy(parts->host, at, hostLength);
  parts->host[hostLength] = '\0';
  at += hostLength;
  // Plain HTTP reaches the machine itself only: a token must never cross a network in clear.
  if (!parts->secure && std::strcmp(parts->host, "127.0.0.1") != 0) return false;
  parts->port = parts->secure ? 443 : 80;
  if (*at == ':') {
    unsigned port = 0;
    int digits = 0;
    // At most six digits are read, so the number cannot overflow: 655360 is refused by the range
    // check, and a seventh digit by the check for a slash below.
    for (++at; *at >= '0' && *at <= '9' && digits < 6; ++at, ++digits) port = port * 10 + static_cast<unsigned>(*at - '0');
    if (digits == 0 || port == 0 || port > 65535) return false;
    parts->port = port;
  }
  if (*at != '/' && *at != '\0') return false;
  // A byte above 127 is refused whether char is signed or not: it is then either below the space
  // or above the tilde.
  for (const char* c = at; *c != '\0'; ++c)
    if (*c <= ' ' || *c > '~') return false;
  // Points into url, which must outlive the use of parts.
  parts->path = *at == '\0' ? "/" : at;
  return true;
}

zHttpsRequest::~zHttpsRequest() { cancel(); }

// Does nothing when no request is under way. The slot stays taken until its closing message, so a
// post() right afterwards uses another one.
void zHttpsRequest::cancel() {
  if (mSlot < 0) return;
  closeSlot(mSlot);
  zHttpsSlots::detach(this);
}

bool zHttpsRequest::post(const char* url, const char* form, zHttpsListener* listener) {
  if (mSlot >= 0 || listener == nullptr) return false;
  size_t urlLength = std::strlen(url);
  size_t formLength = std::strlen(form);
  zHttpsUrl parts;
  // These bounds also make the host and the path fit into the wide buffer below.
  if (urlLength >= HTTPS_URL_SIZE || formLength >= HTTPS_FORM_SIZE || !readHttpsUrl(url, &parts)) return false;
  if (!ensureSession()) return false;
  int slot = -1;
  for (int i = 0; i < HTTPS_SLOTS && slot < 0; ++i)
    if (!gSlots[i].inUse) slot = i;
  if (slot < 0) return false;
  Slot& entry = gSlots[slot];
  entry = Slot{};
  entry.form = static_cast<char*>(std::malloc(formLength + 1));
  entry.response = static_cast<char*>(std::malloc(HTTPS_RESPONSE_MAX_BYTES + 1));
  if (entry.form == nullptr || entry.response == nullptr) {
    std::free(entry.form);
    std::free(entry.response);
    entry = Slot{};
    return false;
  }
  std::memcpy(entry.form, form, formLength + 1);
  // Kept to 24 bits, what contextOf has left above the slot's byte in 32 bits.
  gGeneration = (gGeneration + 1) & 0xffffff;
  entry.generation = gGeneration;
  WCHAR wide[HTTPS_URL_SIZE];
  widen(parts.host, std::strlen(parts.host), wide);
  entry.connection = WinHttpConnect(gSession, wide, static_cast<INTERNET_PORT>(parts.port), 0);
  WCHAR verb[8];
  widen("POST", 4, verb);
  if (entry.connection != nullptr) {
    widen(parts.path, std::strlen(parts.path), wide);
    entry.request = WinHttpOpenRequest(entry.connection, verb, wide, nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, parts.secure ? WINHTTP_FLAG_SECURE : 0);
  }
  // Filled in only now, but in time: notifications arrive as posted messages, which the window
  // handles after post() has returned to the message loop.
  entry.inUse = true;
  entry.owner = this;
  WCHAR headers[sizeof kFormHeaders];
  widen(kFormHeaders, sizeof kFormHeaders - 1, headers);
  // The length -1 lets WinHTTP measure the headers up to their NUL. The body is not copied, which
  // is why the slot keeps its own form until the closing message.
  if (entry.request == nullptr ||
      !WinHttpSendRequest(entry.request, headers, static_cast<DWORD>(-1L), entry.form, static_cast<DWORD>(formLength),
                          static_cast<DWORD>(formLength), contextOf(slot))) {
    // Nothing was started, so WinHTTP holds nothing of the slot's: a late HANDLE_CLOSING
    // carries no context, or one of a generation gone.
    closeSlot(slot);
    freeSlot(slot);
    return false;
  }
  // Set only once the request is under way, so every refusal above leaves this object idle and
  // ready for another post().
  mSlot = slot;
  mpListener = listener;
  return true;
}
