// One HTTP transfer over libcurl for the stand-in's WinHTTP, apart from the stand-in's
// declarations (curl's headers bring the platform's sockets, whose names the stand-in reuses).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace curltransfer {

enum Failure { OK, NAME_NOT_RESOLVED, CANNOT_CONNECT, TIMEOUT, CANCELLED, SECURE_FAILURE, INVALID_RESPONSE, CONNECTION_ERROR };

struct Transfer {
  std::string url;
  std::string verb;
  std::string headers;  // lines ending in CR LF
  std::string body;
  bool secure = false;
  long connectMs = 0;
  long receiveMs = 0;
  size_t mostResponseBytes = 0;
  std::function<bool()> aborted;  // polled while the transfer runs
  long status = 0;                // the response's
  std::string response;
};

// Sets libcurl up once, on the program's thread (curl_global_init is not thread-safe), and
// registers the wait at the process's end (below).
void setUp();
// Runs the transfer to its end (blocking: call it from a thread of its own).
Failure perform(Transfer* transfer);

// A request thread's task (a transfer and the callbacks after it) runs between these: false
// from beginTask once the process is ending, and the task is dropped. At the process's end
// the transfers under way are stopped and their tasks waited for, a few seconds at most, so
// that no thread is inside libcurl or OpenSSL while they are torn down.
bool beginTask();
void endTask();
// A request thread's life: at its end OpenSSL's state of the thread is freed at once, and
// the process's end waits for the threads too, so that none is half gone when it ends.
void threadBegins();
void threadEnds();

}  // namespace curltransfer
