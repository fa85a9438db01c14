// An HTTPS request: a form POSTed to an endpoint through WinHTTP's asynchronous mode, its
// end reported on the program's thread. WinHTTP calls its status callback from threads of
// its own; the callback only posts what happened to a hidden window, and every WinHTTP call
// that follows is made from the message loop, which never waits for the network.
#pragma once

#include <cstddef>

#include "platform/winapi.h"

class zHttpsRequest;

// Who hears how a request ended.
class zHttpsListener {
 public:
  // The request ended, on the program's thread, never inside post(). status is the HTTP
  // status of the response (body its bytes, NUL-terminated after length, borrowed for the
  // call), or 0 when none came, error then saying why (a WinHTTP error: no connection,
  // ERROR_WINHTTP_TIMEOUT, ERROR_WINHTTP_SECURE_FAILURE for a certificate refused,
  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE for a response over HTTPS_RESPONSE_MAX_BYTES, ...).
  // The listener may start another request or destroy the request inside the call.
  virtual void httpsEnded(zHttpsRequest* request, int status, const char* body, size_t length,
                          DWORD error) = 0;

 protected:
  ~zHttpsListener() = default;
};

class zHttpsRequest {
 public:
  zHttpsRequest() = default;
  ~zHttpsRequest();
  zHttpsRequest(const zHttpsRequest&) = delete;
  zHttpsRequest& operator=(const zHttpsRequest&) = delete;

  // Starts POSTing form (application/x-www-form-urlencoded, at most HTTPS_FORM_SIZE - 1
  // bytes) to url. True when under way: listener->httpsEnded follows exactly once, unless
  // cancel() (or the destructor) comes first. False, and nothing follows, when refused at
  // once: a request of this object is under way, the url is not https://HOST[:PORT]/PATH
  // (plain http only for 127.0.0.1, a test's own server) or too long, every slot is taken,
  // there is no memory, or WinHTTP refused to start.
  bool post(const char* url, const char* form, zHttpsListener* listener);
  // Drops the request under way: nothing more is reported for it.
  void cancel();
  bool busy() const { return mSlot >= 0; }

 private:
  friend struct zHttpsSlots;
  int mSlot = -1;
  zHttpsListener* mpListener = nullptr;
};

// Appends name=value to a form or a query (with "&" after the first field), value
// percent-encoded but for RFC 3986's unreserved characters; false, the text unchanged, when
// it would not fit in size bytes with its NUL.
bool appendFormField(char* form, size_t size, const char* name, const char* value);

// The parts of an endpoint's address, as post() accepts it: true for https://HOST[:PORT]/PATH
// and for http://127.0.0.1[:PORT]/PATH, the host at most 255 characters of letters, digits,
// dots and hyphens, the path printable ASCII without spaces.
struct zHttpsUrl {
  bool secure;
  char host[256];
  unsigned port;
  const char* path;  // into the text read, "/" when it has none
};
bool readHttpsUrl(const char* url, zHttpsUrl* parts);
