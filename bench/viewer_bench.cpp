// Figures for the Messages dialog's rows: the wall time of reading one row's cells as a
// repaint does (the value of each column's header line in one stored text), for an ordinary
// header and for 64,000-byte headers of lines without a colon. Built in both builds.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/header_parser.h"
#include "ui/messages_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a repaint of one row reads: each column's value, as the row is drawn. The lengths
// are summed so that no reading can be left out.
long readRow(const char* text) {
  long total = 0;
  for (const zViewColumn& column : VIEW_COLUMNS) {
    zHeaderCursor cursor = {text, text};
    if (findHeaderValue(&cursor, column.name) != nullptr) total += headerValueLength(&cursor);
  }
  return total;
}

std::string repeatedTo(const std::string& line, size_t size) {
  std::string text;
  while (text.size() + line.size() <= size) text += line;
  return text;
}

// The time of one row's reading: the mean over rounds of at least 0.1 s, the best of five
// such, so that another program's load on the machine shows less.
void measure(const char* shape, const std::string& text) {
  double best = 1e9;
  long sum = 0;
  long rounds = 0;
  for (int run = 0; run < 5; ++run) {
    rounds = 0;
    sum = 0;
    Clock::time_point start = Clock::now();
    double seconds = 0;
    do {
      sum += readRow(text.c_str());
      ++rounds;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.1);
    double perRow = seconds * 1e3 / static_cast<double>(rounds);
    if (perRow < best) best = perRow;
  }
  std::printf("%-44s %6zu bytes: %10.4f ms per row repaint (best of 5, values %ld)\n", shape, text.size(), best,
              sum / rounds);
}

}  // namespace

int main() {
  const std::string ordinary =
      "Return-Path: <ann@a.example>\r\nReceived: from mx.a.example by mail.b.example; Tue, 22 Dec 2026 15:00:00 +0000\r\n"
      "From: Ann Example <ann@a.example>\r\nTo: Bob <bob@b.example>\r\nSubject: The plan for Thursday\r\n"
      "Date: Tue, 22 Dec 2026 15:00:00 +0000\r\nMessage-ID: <1234@a.example>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nSee you then.\r\n";
  measure("ordinary header", ordinary);
  measure("lines without a colon, 23 bytes each", repeatedTo("No colon on this line\r\n", 64000));
  measure("lines without a colon, 3 bytes each", repeatedTo("x\r\n", 64000));
  measure("the same, then the four columns' lines", repeatedTo("x\r\n", 63900) + ordinary);
  return 0;
}
