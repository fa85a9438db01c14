// Figures for the main window of the idle program with N unread summaries (default 1,000) in
// a window of 640 by 400: the cost of the repaint every fifth tick brings, of the repaint a
// status change brings, of a whole repaint, and the longest dispatch (a tick, a status
// change or a paint) of a simulated idle hour of ticks. Built in both builds, so that the
// Windows figures are taken under Wine.
//   repaint_bench [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/boc.h"
#include "app/main_window.h"
#include "core/clock.h"
#include "core/mail_server.h"
#include "net/socket_startup.h"
#include "platform/globals.h"
#include "platform/winapi.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double gLongest = 0;

// One dispatch, timed; the longest is kept.
template <typename Step>
double timed(Step step) {
  Clock::time_point start = Clock::now();
  step();
  double took = msSince(start);
  gLongest = std::max(gLongest, took);
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* what, const std::vector<double>& values) {
  std::printf("%-44s median %8.3f ms  max %8.3f ms  (%zu rounds)\n", what, median(values),
              *std::max_element(values.begin(), values.end()), values.size());
}

uint32_t gNow = 1000000;

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  GLBInstance = GetModuleHandleA(nullptr);
  setTimeSource([] { return gNow; });
  zMainWindow* window = new zMainWindow(nullptr);
  window->setTimer(0, MAIN_TIMER_ID);
  zBOC* controller = window->mpBOC;
  controller->mSavesOnExit = false;
  controller->mFlags |= BOC_SUSPEND_ALL;  // no check starts: the program is idle
  zMailServer* mailbox = new zMailServer;
  mailbox->mId = controller->mNextServerId++;
  zMailServer::replaceText(&mailbox->mpUserName, "ann");
  zMailServer::replaceText(&mailbox->mpServerName, "one.example");
  mailbox->mNextCheckTime = gNow + 3600;
  controller->addServer(mailbox);
  for (int i = 0; i < count; ++i) {
    char header[96];
    std::snprintf(header, sizeof header, "From: Sender %d <s%d@example.org>\r\nSubject: Message %d\r\n", i, i, i);
    mailbox->addMessageHeader(header);
  }
  mailbox->mNewCount = count;
  window->setBounds(100, 100, 640, 400);
  HWND hwnd = window->mHwnd;
  for (int i = 0; i < 20; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    UpdateWindow(hwnd);
    Sleep(10);
  }

  std::printf("main window 640x400, %d unread summaries, DPI %u, row height %d\n", count, window->mDpi,
              window->mRowHeight);
  std::vector<double> whole, tickCycle, status;
  for (int round = 0; round < 200; ++round) {
    window->invalidate();
    whole.push_back(timed([&] { UpdateWindow(hwnd); }));
  }
  // An idle hour: 3,600 ticks, each fifth repainting what it invalidated.
  for (int second = 0; second < 3600; second += REPAINT_TICKS) {
    double cycle = 0;
    for (int i = 0; i < REPAINT_TICKS; ++i) {
      ++gNow;
      cycle += timed([&] { window->sendMessage(WM_TIMER, MAIN_TIMER_ID, 0); });
    }
    cycle += timed([&] { UpdateWindow(hwnd); });
    tickCycle.push_back(cycle);
  }
  for (int round = 0; round < 200; ++round) {
    status.push_back(timed([&] {
      mailbox->setStatus(round % 2 == 0 ? STATUS_CLOSED : STATUS_IDLE);
      UpdateWindow(hwnd);
    }));
  }
  report("whole repaint", whole);
  report("five ticks and the repaint they bring", tickCycle);
  report("status change and its repaint", status);
  double idleHour = 0;
  for (double cycle : tickCycle) idleHour += cycle;
  std::printf("%-44s %8.1f ms\n", "the idle hour's ticks and repaints in all", idleHour);
  std::printf("%-44s %8.3f ms\n", "longest dispatch", gLongest);
  std::fflush(stdout);
  delete window;
  cleanupSockets();
  return 0;
}
