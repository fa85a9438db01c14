// The stand-in WinHTTP's transfers over libcurl.
#include "standin/curl_transfer.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace curltransfer {
namespace {

std::mutex gTasksMutex;
std::condition_variable gTasksDone;
int gTasks = 0;
int gThreads = 0;
bool gEnding = false;

bool ending() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
  return gEnding;
}

// Registered after curl (and OpenSSL under it) was set up, so it runs before they are torn
// down.
void endTransfers() {
  std::unique_lock<std::mutex> lock(gTasksMutex);
  gEnding = true;
  gTasksDone.wait_for(lock, std::chrono::seconds(5), [] { return gTasks == 0 && gThreads == 0; });
}

size_t appendResponse(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (transfer->response.size() + bytes > transfer->mostResponseBytes) return 0;
  transfer->response.append(data, bytes);
  return bytes;
}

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
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(endTransfers);
  });
}

Failure perform(Transfer* transfer) {
  setUp();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return CONNECTION_ERROR;
  curl_easy_setopt(curl, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, transfer->secure ? "https" : "http");
  // WinHTTP follows redirects, but never from HTTPS to HTTP.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, transfer->secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The trusted roots are the stand-in TLS engine's: the system's, or the file OpenSSL's
  // SSL_CERT_FILE names.
  const char* roots = std::getenv("SSL_CERT_FILE");
  if (roots != nullptr && roots[0] != '\0') curl_easy_setopt(curl, CURLOPT_CAINFO, roots);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, transfer->connectMs);
  if (transfer->receiveMs > 0) {
    // A wait for data longer than the receive time ends the request, as on Windows.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (transfer->receiveMs + 999) / 1000);
  }
  curl_slist* list = nullptr;
  const std::string& headers = transfer->headers;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    if (end > start) list = curl_slist_append(list, headers.substr(start, end - start).c_str());
    start = end + 2;
  }
  if (list != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (transfer->verb == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer->body.c_str());
  } else if (transfer->verb != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, transfer->verb.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendResponse);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer);
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer->status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return failureOf(code);
}

bool beginTask() {
  std::lock_guard<std::mutex> lock(gTasksMutex);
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
  OPENSSL_thread_stop();
  std::lock_guard<std::mutex> lock(gTasksMutex);
  --gThreads;
  gTasksDone.notify_all();
}

}  // namespace curltransfer
