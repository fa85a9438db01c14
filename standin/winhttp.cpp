// WinHTTP's asynchronous mode over libcurl: each request has a thread of its own that runs
// its operations in order and calls the status callback from there, as WinHTTP's worker
// threads do. The transfer happens whole at WinHttpSendRequest; the later calls hand out
// what it received.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "standin/curl_transfer.h"
#include "standin/winapi.h"

namespace {

// What one response may hold here; WinHTTP itself sets no bound, and a token response is a
// few kilobytes.
const size_t kMostResponseBytes = 4 * 1024 * 1024;
// What one DATA_AVAILABLE offers at most, as WinHTTP hands a response out in pieces.
const DWORD kChunkBytes = 8192;
// Goes into the first field of the WINHTTP_ASYNC_RESULT, so that the callback can tell which call
// failed.
const DWORD kApiSendRequest = 5;
const DWORD kApiReceiveResponse = 1;

// Every lookup through findEntry names the kind it needs, so a connection's handle passed where a
// request's belongs is refused rather than misread.
enum Kind { SESSION, CONNECTION, REQUEST };

// Milliseconds. Connections and requests copy these from their parent when they are made, so a
// later change to the parent does not reach them.
struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

struct Request;

// What a handle stands for; the handle is this object's address. A child copies what it needs from
// its parent and keeps no pointer to it, so the parent may be closed first.
struct Entry {
  Kind kind;
  WINHTTP_STATUS_CALLBACK callback = nullptr;
  Timeouts timeouts;
  bool async = false;
  std::string host;          // a connection's and its requests'
  INTERNET_PORT port = 0;
  // Shared with the request's thread, which may still be finishing its tasks after the handle is
  // closed and this entry is gone.
  std::shared_ptr<Request> request;  // a request's
};

// The mutex guards the tasks, aborted and the three flags below them. The body and readAt are
// touched only by tasks on the request's own thread, which is why those tasks use them without the
// lock.
struct Request {
  std::string url;
  std::string verb;
  bool secure = false;
  HINTERNET handle = nullptr;
  WINHTTP_STATUS_CALLBACK callback = nullptr;
  Timeouts timeouts;
  DWORD_PTR context = 0;

  std::mutex mutex;
  std::condition_variable wake;
  // An empty function in the queue is the mark that ends the thread.
  std::deque<std::function<void()>> tasks;
  bool aborted = false;
  // The state the program's calls check (on the program's thread, under mutex).
  bool sent = false;
  // Set as soon as WinHttpReceiveResponse is accepted, not when HEADERS_AVAILABLE is reported.
  bool received = false;
  bool failed = false;
  // The response (written by the worker before it calls back).
  long status = 0;
  std::string body;
  // The offset in body of the next byte to hand out. Only WinHttpReadData's task moves it.
  size_t readAt = 0;

  void post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    wake.notify_one();
  }
  // Call this without holding the mutex: the callback may start the next operation from inside,
  // and that locks the same mutex, which is not recursive.
  void notify(DWORD status, void* information, DWORD length) {
    if (callback != nullptr) callback(handle, context, status, information, length);
  }
};

// Allocated once and never freed, like the table below, so a callback on a detached thread can
// still use them while the process exits.
std::mutex& handlesMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::map<HINTERNET, std::unique_ptr<Entry>>& handles() {
  static auto* table = new std::map<HINTERNET, std::unique_ptr<Entry>>;
  return *table;
}

// Null for an unknown handle and for one of another kind. The lock ends with this function, so the
// pointer holds only until the handle is closed.
Entry* findEntry(HINTERNET handle, Kind kind) {
  std::lock_guard<std::mutex> lock(handlesMutex());
  auto it = handles().find(handle);
  if (it == handles().end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

HINTERNET addEntry(std::unique_ptr<Entry> entry) {
  HINTERNET handle = entry.get();
  std::lock_guard<std::mutex> lock(handlesMutex());
  handles()[handle] = std::move(entry);
  return handle;
}

// Lets a check set the last error and return FALSE in one statement.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ASCII from UTF-16 (what URLs, verbs and headers hold here); false for anything else.
bool narrow(LPCWSTR text, size_t length, std::string* out) {
  out->clear();
  // No text counts as empty text and succeeds, because headers and a path may be left out. A
  // caller that needs some text checks for empty itself, as WinHttpConnect does for the host.
  if (text == nullptr) return true;
  // The length is an upper bound and a NUL ends the text earlier, so SIZE_MAX means "up to the
  // NUL".
  for (size_t i = 0; i < length && text[i] != 0; ++i) {
    if (text[i] > 0x7e || (text[i] < 0x20 && text[i] != '\r' && text[i] != '\n' && text[i] != '\t')) return false;
    out->push_back(static_cast<char>(text[i]));
  }
  return true;
}

// Zero stands for success alone. A failure without a case of its own becomes a connection error,
// so it can't be taken for success.
DWORD winhttpError(curltransfer::Failure failure) {
  switch (failure) {
    case curltransfer::NAME_NOT_RESOLVED:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case curltransfer::CANNOT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case curltransfer::TIMEOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case curltransfer::CANCELLED:
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    case curltransfer::SECURE_FAILURE:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case curltransfer::INVALID_RESPONSE:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case curltransfer::OK:
      return 0;
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

// The transfer on the request's thread: 0 when a response came, else the WinHTTP error.
DWORD transfer(Request* request, const std::string& headers, const std::string& body) {
  curltransfer::Transfer transfer;
  transfer.url = request->url;
  transfer.verb = request->verb;
  transfer.headers = headers;
  transfer.body = body;
  transfer.secure = request->secure;
  // Both 0 and -1 are passed on as 0.
  transfer.connectMs = request->timeouts.connect > 0 ? request->timeouts.connect : 0;
  transfer.receiveMs = request->timeouts.receive > 0 ? request->timeouts.receive : 0;
  transfer.mostResponseBytes = kMostResponseBytes;
  // Takes the request's mutex each time it is asked, so transfer must be called without it. This
  // is how WinHttpCloseHandle reaches a transfer already under way.
  transfer.aborted = [request] {
    std::lock_guard<std::mutex> lock(request->mutex);
    return request->aborted;
  };
  curltransfer::Failure failure = curltransfer::perform(&transfer);
  request->status = transfer.status;
  // Swapped rather than copied, as the response may be megabytes long.
  request->body.swap(transfer.response);
  return winhttpError(failure);
}

// The request's thread: its tasks in order until the one that closes it.
void runRequest(std::shared_ptr<Request> request) {
  curltransfer::threadBegins();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(request->mutex);
      // The condition covers a task posted before the wait began as well as a wake-up without
      // cause.
      request->wake.wait(lock, [&] { return !request->tasks.empty(); });
      // Moved out so that it runs with the mutex free; its callback will often post the next task.
      task = std::move(request->tasks.front());
      request->tasks.pop_front();
    }
    if (!task) break;  // the close, after its HANDLE_CLOSING
    // Once the process ends, nothing more is called back.
    if (!curltransfer::beginTask()) break;
    task();
    curltransfer::endTask();
  }
  // Gives up the thread's share before threadEnds, so that if it is the last one the request is
  // destroyed first.
  request.reset();
  curltransfer::threadEnds();
}

// Marks the request failed before calling back, so a read or query for data made from inside the
// callback is already refused.
void reportError(Request* request, DWORD api, DWORD error) {
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    request->failed = true;
  }
  // Lives on this stack frame: the callback must copy what it wants to keep.
  WINHTTP_ASYNC_RESULT result = {api, error};
  request->notify(WINHTTP_CALLBACK_STATUS_REQUEST_ERROR, &result, sizeof result);
}

Request* findRequest(HINTERNET handle) {
  Entry* entry = findEntry(handle, REQUEST);
  return entry != nullptr ? entry->request.get() : nullptr;
}

}  // namespace

HINTERNET WinHttpOpen(LPCWSTR, DWORD accessType, LPCWSTR, LPCWSTR, DWORD flags) {
  if (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && accessType != WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  curltransfer::setUp();
  std::unique_ptr<Entry> entry(new Entry);
  entry->kind = SESSION;
  entry->async = (flags & WINHTTP_FLAG_ASYNC) != 0;
  return addEntry(std::move(entry));
}

// Works on a handle of any kind; for a request the copy its thread calls is replaced too. The mask
// of wanted notifications is not looked at. An unknown handle gives
// WINHTTP_INVALID_STATUS_CALLBACK, since null already means that no callback was set before.
WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback, DWORD,
                                                 DWORD_PTR) {
  std::lock_guard<std::mutex> lock(handlesMutex());
  auto it = handles().find(handle);
  if (it == handles().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WINHTTP_INVALID_STATUS_CALLBACK;
  }
  WINHTTP_STATUS_CALLBACK previous = it->second->callback;
  it->second->callback = callback;
  if (it->second->request) it->second->request->callback = callback;
  return previous;
}

// Replaces all four values or, if one is below -1, none. On a request it must come before
// WinHttpSendRequest, whose task reads them on the other thread.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
  if (resolve < -1 || connect < -1 || send < -1 || receive < -1) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(handlesMutex());
  auto it = handles().find(handle);
  if (it == handles().end()) return fail(ERROR_INVALID_PARAMETER);
  it->second->timeouts = Timeouts{resolve, connect, send, receive};
  if (it->second->request) it->second->request->timeouts = it->second->timeouts;
  return TRUE;
}

// Touches no network: it only records the host and port for the requests opened from it.
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, DWORD) {
  Entry* parent = findEntry(session, SESSION);
  std::string host;
  if (parent == nullptr) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  if (!narrow(server, 256, &host) || host.empty()) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  std::unique_ptr<Entry> entry(new Entry);
  entry->kind = CONNECTION;
  entry->callback = parent->callback;
  entry->timeouts = parent->timeouts;
  entry->async = parent->async;
  entry->host = host;
  entry->port = port;
  return addEntry(std::move(entry));
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR path, LPCWSTR, LPCWSTR, LPCWSTR*,
                             DWORD flags) {
  Entry* parent = findEntry(connection, CONNECTION);
  if (parent == nullptr) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  std::string verbText = "GET";
  std::string pathText;
  if ((verb != nullptr && !narrow(verb, 32, &verbText)) || !narrow(path, 8192, &pathText)) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return nullptr;
  }
  // So "items/1" becomes "/items/1", and a null or empty path becomes "/".
  if (pathText.empty() || pathText[0] != '/') pathText = "/" + pathText;
  auto request = std::make_shared<Request>();
  request->verb = verbText.empty() ? "GET" : verbText;
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  // The port is always written out, even when it is the scheme's default.
  request->url = std::string(request->secure ? "https://" : "http://") + parent->host + ":" +
                 std::to_string(parent->port) + pathText;
  request->callback = parent->callback;
  request->timeouts = parent->timeouts;
  std::unique_ptr<Entry> entry(new Entry);
  entry->kind = REQUEST;
  entry->callback = parent->callback;
  entry->request = request;
  HINTERNET handle = addEntry(std::move(entry));
  // Must be set before the thread starts, because notify hands it to every callback.
  request->handle = handle;
  // Nobody joins this thread. It normally ends through the tasks that WinHttpCloseHandle posts, so
  // each request opened has to be closed.
  std::thread(runRequest, request).detach();
  return handle;
}

// TRUE means only that the work was queued. The outcome arrives at the callback as
// SENDREQUEST_COMPLETE or REQUEST_ERROR.
BOOL WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength,
                        DWORD, DWORD_PTR context) {
  Request* request = findRequest(handle);
  if (request == nullptr) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  std::string headerText;
  // A length of -1 says that the headers end at their NUL.
  size_t length = headersLength == static_cast<DWORD>(-1L) ? SIZE_MAX : headersLength;
  if (!narrow(headers, length, &headerText)) return fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    // A request is sent once; a second call is refused even if the first one failed.
    if (request->sent) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    request->sent = true;
  }
  // Written before post, whose lock makes it visible to the thread that will pass it to the
  // callback.
  request->context = context;
  // Headers and body are copied here, so the caller may free its buffers once the call returns.
  std::string bodyText(static_cast<const char*>(body), body != nullptr ? bodyLength : 0);
  // The plain pointer is enough, as the thread holds a share of the request while it runs tasks.
  request->post([request, headerText, bodyText] {
    bool aborted;
    {
      std::lock_guard<std::mutex> lock(request->mutex);
      aborted = request->aborted;
    }
    // Closed before its turn came: nothing is sent.
    DWORD error = aborted ? ERROR_WINHTTP_OPERATION_CANCELLED : transfer(request, headerText, bodyText);
    if (error != 0) {
      reportError(request, kApiSendRequest, error);
      return;
    }
    request->notify(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, nullptr, 0);
  });
  return TRUE;
}

// May be called before SENDREQUEST_COMPLETE: the sent flag is already up, and the queue keeps this
// task behind the transfer.
BOOL WinHttpReceiveResponse(HINTERNET handle, LPVOID) {
  Request* request = findRequest(handle);
  if (request == nullptr) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    if (!request->sent || request->failed || request->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    request->received = true;
  }
  request->post([request] {
    // A status that is no HTTP status is a response WinHTTP could not read.
    if (request->status < 100 || request->status > 999) {
      reportError(request, kApiReceiveResponse, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
      return;
    }
    request->notify(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, nullptr, 0);
  });
  return TRUE;
}

// Answers at once, without a callback, and knows only the status code as a number. Ask after
// HEADERS_AVAILABLE, when the status is settled.
BOOL WinHttpQueryHeaders(HINTERNET handle, DWORD infoLevel, LPCWSTR, LPVOID buffer, DWORD* bufferLength,
                         DWORD*) {
  Request* request = findRequest(handle);
  if (request == nullptr) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  if (infoLevel != (WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER) || bufferLength == nullptr)
    return fail(ERROR_INVALID_PARAMETER);
  if (*bufferLength < sizeof(DWORD) || buffer == nullptr) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::lock_guard<std::mutex> lock(request->mutex);
  if (!request->received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  DWORD status = static_cast<DWORD>(request->status);
  std::memcpy(buffer, &status, sizeof status);
  *bufferLength = sizeof status;
  return TRUE;
}

BOOL WinHttpQueryDataAvailable(HINTERNET handle, DWORD* available) {
  Request* request = findRequest(handle);
  if (request == nullptr) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    if (!request->received || request->failed) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  }
  (void)available;  // asynchronous: the count comes with DATA_AVAILABLE
  request->post([request] {
    // With 20000 bytes unread the offers are 8192, 8192 and, once those are read, 3616; after that
    // 0, which marks the end. Asking again without reading offers the same count.
    size_t left = request->body.size() - request->readAt;
    DWORD count = static_cast<DWORD>(left < kChunkBytes ? left : kChunkBytes);
    request->notify(WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, &count, sizeof count);
  });
  return TRUE;
}

// The buffer is filled later on the request's thread, so it must stay valid until READ_COMPLETE.
BOOL WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD toRead, DWORD* read) {
  Request* request = findRequest(handle);
  if (request == nullptr) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    if (!request->received || request->failed) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  }
  if (read != nullptr) *read = 0;
  request->post([request, buffer, toRead] {
    size_t left = request->body.size() - request->readAt;
    // With 3616 bytes left and room for 8192, 3616 are copied; the next read completes with a
    // length of 0.
    DWORD count = static_cast<DWORD>(left < toRead ? left : toRead);
    std::memcpy(buffer, request->body.data() + request->readAt, count);
    request->readAt += count;
    request->notify(WINHTTP_CALLBACK_STATUS_READ_COMPLETE, buffer, count);
  });
  return TRUE;
}

BOOL WinHttpCloseHandle(HINTERNET handle) {
  std::unique_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(handlesMutex());
    auto it = handles().find(handle);
    if (it == handles().end()) return fail(ERROR_INVALID_HANDLE);
    // Leaves the table first, so that later calls with this handle find nothing; the entry itself
    // is freed on return, outside the lock.
    entry = std::move(it->second);
    handles().erase(it);
  }
  // Sessions and connections have no thread to stop and report no closing. Requests opened from
  // them carry on.
  if (entry->request) {
    std::shared_ptr<Request> request = entry->request;
    {
      std::lock_guard<std::mutex> lock(request->mutex);
      // Set before the posts below, so a transfer under way can stop early instead of holding up
      // the closing.
      request->aborted = true;
    }
    // HANDLE_CLOSING after whatever the request still had under way, then the thread ends.
    request->post([request] { request->notify(WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &request->handle,
                                              sizeof request->handle); });
    // Has to be the last post: runRequest stops at the empty function and would leave anything
    // behind it undone.
    request->post(std::function<void()>());
  }
  return TRUE;
}
