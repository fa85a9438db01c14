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

// Runs the transfer to its end (blocking: call it from a thread of its own).
Failure perform(Transfer* transfer);

}  // namespace curltransfer
