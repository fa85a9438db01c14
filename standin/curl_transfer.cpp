// The stand-in WinHTTP's transfers over libcurl.
#include "standin/curl_transfer.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace curltransfer {
namespace {

// Guards the two counts and gEnding below. Request threads change the counts, the exit handler
// sets gEnding and waits on gTasksDone until both counts are zero.
std::mutex gTasksMutex;
std::condition_variable gTasksDone;
int gTasks = 0;
int gThreads = 0;
bool gEnding = false;

// libcurl is loaded with the first WinHTTP session, not with the process: its libraries
// were most of the start of a check that never asks for HTTP.
struct zCurlLibrary {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  // Set once in setUp, and true only if every symbol was found and curl's global set-up succeeded;
  // perform calls through the pointers only then.
  bool loaded = false;
};
zCurlLibrary gCurl;

// The pointer type is deduced from the table's field, so each symbol gets the signature that
// curl's header declares.
template <typename Function>
bool findSymbol(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

bool loadCurl() {
  // The library handle is never closed, since the pointers in gCurl must stay valid until the
  // process ends.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  zCurlLibrary& c = gCurl;
  return findSymbol(library, "curl_global_init", &c.globalInit) && findSymbol(library, "curl_easy_init", &c.easyInit) &&
         findSymbol(library, "curl_easy_setopt", &c.setopt) && findSymbol(library, "curl_easy_perform", &c.perform) &&
         findSymbol(library, "curl_easy_getinfo", &c.getinfo) && findSymbol(library, "curl_easy_cleanup", &c.cleanup) &&
         findSymbol(library, "curl_slist_append", &c.slistAppend) &&
         findSymbol(library, "curl_slist_free_all", &c.slistFreeAll);
}

bool ending() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
  return gEnding;
}

// Registered after curl (and OpenSSL under it) was set up, so it runs before they are torn
// down.
void endTransfers() {
  std::unique_lock<std::mutex> lock(gTasksMutex);
  gEnding = true;
  // The wait releases the mutex, so endTask and threadEnds can count down meanwhile and checkAbort
  // can see gEnding. After five seconds the exit goes on even if a count is still above zero.
  gTasksDone.wait_for(lock, std::chrono::seconds(5), [] { return gTasks == 0 && gThreads == 0; });
}

size_t appendResponse(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  // Returning less than was offered makes curl stop with CURLE_WRITE_ERROR, which failureOf turns
  // into INVALID_RESPONSE. With a limit of 10 and 8 bytes held, 2 more fit but 3 are refused.
  if (transfer->response.size() + bytes > transfer->mostResponseBytes) return 0;
  transfer->response.append(data, bytes);
  return bytes;
}

// Called by curl during the transfer; a result of 1 ends it with CURLE_ABORTED_BY_CALLBACK,
// reported as CANCELLED, whether the caller or the process's end asked for it.
int checkAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer* transfer = static_cast<Transfer*>(user);
  return ending() || (transfer->aborted && transfer->aborted()) ? 1 : 0;
}

Failure failureOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return OK;
    case CURLE_COULDNT_RESOLVE_HOST:
      return NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
      return CANCELLED;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return SECURE_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WRITE_ERROR:  // more than the response may hold
      return INVALID_RESPONSE;
    default:
      return CONNECTION_ERROR;
  }
}

}  // namespace

void setUp() {
  static std::once_flag once;
  // Runs once even if loading fails: there is no second try, and each later perform returns
  // CONNECTION_ERROR.
  std::call_once(once, [] {
    gCurl.loaded = loadCurl() && gCurl.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::atexit(endTransfers);
  });
}

Failure perform(Transfer* transfer) {
  setUp();
  if (!gCurl.loaded) return CONNECTION_ERROR;
  CURL* curl = gCurl.easyInit();
  if (curl == nullptr) return CONNECTION_ERROR;
  gCurl.setopt(curl, CURLOPT_URL, transfer->url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsafe with transfers on
  // several threads.
  gCurl.setopt(curl, CURLOPT_NOSIGNAL, 1L);
  gCurl.setopt(curl, CURLOPT_PROTOCOLS_STR, transfer->secure ? "https" : "http");
  // WinHTTP follows redirects, but never from HTTPS to HTTP.
  gCurl.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  gCurl.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, transfer->secure ? "https" : "http,https");
  gCurl.setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  gCurl.setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The trusted roots are the stand-in TLS engine's: the system's, or the file OpenSSL's
  // SSL_CERT_FILE names.
  const char* roots = std::getenv("SSL_CERT_FILE");
  if (roots != nullptr && roots[0] != '\0') gCurl.setopt(curl, CURLOPT_CAINFO, roots);
  gCurl.setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, transfer->connectMs);
  if (transfer->receiveMs > 0) {
    // A wait for data longer than the receive time ends the request, as on Windows.
    gCurl.setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl counts whole seconds, so the time is rounded up: 1500 ms gives 2, and 1 ms gives 1
    // rather than 0, which would switch the limit off.
    gCurl.setopt(curl, CURLOPT_LOW_SPEED_TIME, (transfer->receiveMs + 999) / 1000);
  }
  curl_slist* list = nullptr;
  const std::string& headers = transfer->headers;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    // Curl wants each header without its line end. Empty lines are skipped, and a last line
    // without CR LF is still taken.
    if (end > start) list = gCurl.slistAppend(list, headers.substr(start, end - start).c_str());
    start = end + 2;
  }
  if (list != nullptr) gCurl.setopt(curl, CURLOPT_HTTPHEADER, list);
  if (transfer->verb == "POST") {
    gCurl.setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets the body hold zero bytes. Curl doesn't copy the body, so it must stay
    // unchanged until perform returns.
    gCurl.setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->body.size()));
    gCurl.setopt(curl, CURLOPT_POSTFIELDS, transfer->body.c_str());
  } else if (transfer->verb != "GET") {
    gCurl.setopt(curl, CURLOPT_CUSTOMREQUEST, transfer->verb.c_str());
  }
  gCurl.setopt(curl, CURLOPT_WRITEFUNCTION, appendResponse);
  gCurl.setopt(curl, CURLOPT_WRITEDATA, transfer);
  // Curl calls the progress function, and with it checkAbort, only when this is off.
  gCurl.setopt(curl, CURLOPT_NOPROGRESS, 0L);
  gCurl.setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
  gCurl.setopt(curl, CURLOPT_XFERINFODATA, transfer);
  CURLcode code = gCurl.perform(curl);
  // An HTTP error such as 404 is still OK here, with the number in status; after a failed transfer
  // status keeps its earlier value.
  if (code == CURLE_OK) gCurl.getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer->status);
  // Curl reads the list during the transfer without copying it, so it is freed only now; a null
  // list is fine.
  gCurl.slistFreeAll(list);
  gCurl.cleanup(curl);
  return failureOf(code);
}

bool beginTask() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
  // Test and count share one lock, so a task is either refused or seen by the wait in
  // endTransfers.
  if (gEnding) return false;
  ++gTasks;
  return true;
}

void endTask() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
  --gTasks;
  gTasksDone.notify_all();
}

void threadBegins() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
  ++gThreads;
}

void threadEnds() {
  // Done before the count drops, so that the process's end also waits for this clean-up.
  OPENSSL_thread_stop();
  std::lock_guard<std::mutex> lock(gTasksMutex);
  --gThreads;
  gTasksDone.notify_all();
}

}  // namespace curltransfer
