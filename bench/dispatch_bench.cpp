// Figures for the window thread during a check: the longest single message dispatch and the
// longest wait of a 10 ms timer while the program's controller checks one Dovecot mailbox of
// N messages (first check, then the steady state), with the trace off or on. Built in both
// builds, so that the Windows figures can be taken under Wine.
//   dispatch_bench [N [trace]]     N defaults to 100000; "trace" turns the trace log on
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/boc.h"
#include "core/mail_server.h"
#include "net/socket_startup.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "tests/support/dovecot.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

zMailServer* gMailbox = nullptr;
Clock::time_point gLastTimer;
double gLongestTimerWait = 0;

// The session's time limits count the ticks of a one-second timer, as the program's do.
void CALLBACK tickCheck(HWND, UINT, UINT_PTR, DWORD) {
  if (gMailbox->mCheckState == CHECK_RUNNING) gMailbox->tick(1);
}

void CALLBACK probe(HWND, UINT, UINT_PTR, DWORD) {
  double waited = msSince(gLastTimer);
  if (waited > gLongestTimerWait) gLongestTimerWait = waited;
  gLastTimer = Clock::now();
}

void runCheck(const char* scenario, int count, bool trace) {
  // The tick after a check settles it; the next is then due at once.
  gMailbox->tick(1);
  gMailbox->mNextCheckTime = 0;
  gLongestTimerWait = 0;
  double longest = 0;
  UINT longestMessage = 0;
  long dispatched = 0;
  Clock::time_point start = Clock::now();
  gMailbox->tick(1);
  UINT_PTR ticks = SetTimer(nullptr, 0, 1000, tickCheck);
  UINT_PTR probing = SetTimer(nullptr, 0, 10, probe);
  gLastTimer = Clock::now();
  while (gMailbox->mCheckState == CHECK_RUNNING) {
    MSG msg;
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    Clock::time_point before = Clock::now();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    double took = msSince(before);
    ++dispatched;
    if (took > longest) {
      longest = took;
      longestMessage = msg.message;
    }
  }
  double wall = msSince(start);
  KillTimer(nullptr, probing);
  KillTimer(nullptr, ticks);
  std::printf("%-7d %-5s %-12s status %3d new %6ld  wall %8.1f ms  dispatches %6ld  longest %6.2f ms "
              "(message 0x%04x)  longest 10 ms timer wait %6.1f ms\n",
              count, trace ? "on" : "off", scenario, gMailbox->mStatus, static_cast<long>(gMailbox->mNewCount),
              wall, dispatched, longest, longestMessage, gLongestTimerWait);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  bool trace = argc > 2 && std::strcmp(argv[2], "trace") == 0;
  zDovecot server(count);
  if (!server.mRunning) {
    std::printf("Dovecot did not start: %s\n", server.mFailure.c_str());
    return 1;
  }
  zTempDirectory directory;
  std::FILE* settings = std::fopen("Server.TW", "wb");
  std::fprintf(settings, "# POP3 Servers V1.10\nB15360 0000000060\nI2\nS%s,127.0.0.1,%u,%s,0,00900,00000,16384,x,1,chimes.wav\n",
               server.mUser, static_cast<unsigned>(server.mPort), server.mPassword);
  std::fclose(settings);
  char programDir[260] = "";
  DWORD length = GetCurrentDirectoryA(sizeof programDir - 1, programDir);
  if (length > 0 && programDir[length - 1] != '\\') std::strcat(programDir, "\\");

  GLBInstance = GetModuleHandleA(nullptr);
  zBOC* controller = new zBOC(nullptr, programDir);
  controller->mSavesOnExit = false;
  if (trace) controller->parseCommandLine("-dGfCpL");
  controller->mFlags &= static_cast<uint16_t>(~(BOC_SUSPEND_ALL | BOC_ONLY_IF_CONNECTED));
  if (controller->mNumServers < 1) {
    std::printf("no mailbox in Server.TW\n");
    return 1;
  }
  gMailbox = controller->mpServers[0];
  // The first session of a new Dovecot also builds its index; the second first check is
  // the one of a server that is ready.
  for (const char* scenario : {"first (cold)", "first check"}) {
    gMailbox->deleteSeenIds();
    gMailbox->loadSeenIds();
    gMailbox->acknowledge();
    runCheck(scenario, count, trace);
  }
  runCheck("steady", count, trace);
  runCheck("steady", count, trace);
  delete controller;
  cleanupSockets();
  return 0;
}
