// Figures for a mailbox's fetched headers: the wall time of adding 1,000 and 10,000 headers
// that wait for acknowledgement (each stored in the message list and summarised), and of
// reading every summary line back as the main window does, newest first.
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

#include "core/mail_server.h"

namespace {

double wallSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  const int kRounds = 5;
  for (int count : {1000, 10000, 100000}) {
    std::vector<std::string> headers;
    for (int i = 0; i < count; ++i)
      headers.push_back("From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
                        "@example.org>\r\nSubject: Message number " + std::to_string(i) +
                        "\r\nDate: Tue, 22 Dec 2026 15:00:00 +0000\r\n\r\n");
    double bestAdd = 1e9;
    double bestRead = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      zMailServer mailbox;
      double start = wallSeconds();
      for (const std::string& header : headers) mailbox.addMessageHeader(header.c_str());
      double added = wallSeconds();
      int32_t length = 0;
      long lines = 0;
      for (int32_t i = 0;; ++i) {
        const char* line = mailbox.getSummaryLine(i, &length);
        if (line == nullptr || length <= 0) break;
        ++lines;
      }
      double read = wallSeconds();
      if (added - start < bestAdd) bestAdd = added - start;
      if (read - added < bestRead) bestRead = read - added;
      if (round == 0 && lines == 0) std::printf("no summary lines\n");
    }
    std::printf("%6d headers: add %8.2f ms, read the summary lines %7.2f ms (best of %d)\n", count,
                bestAdd * 1e3, bestRead * 1e3, kRounds);
  }
  return 0;
}
