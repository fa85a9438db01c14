// Figures for the cost of TLS: the wall and CPU time of a check over plain POP3, over
// implicit TLS and over STLS against Dovecot on loopback, for an empty mailbox (the
// handshake and little else) and for one of 10,000 messages (the steady state, nothing new,
// and the first check, everything new). CPU is this process's alone, not Dovecot's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/mail_server.h"
#include "net/socket_factory.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/recording_controller.h"
#include "tests/support/temp_dir.h"

namespace {

double secondsOf(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The process's CPU time (mingw's runtime reads it from GetProcessTimes; its std::clock is
// wall time) and the monotonic wall time.
double cpuSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }
double wallSeconds() { return secondsOf(CLOCK_MONOTONIC); }

uint32_t gNow = 2000000000u;

struct zTiming {
  double wall;
  double cpu;
};

// One whole check of mailbox; the status it ended with goes to status.
zTiming checkOnce(zMailServer* mailbox, int16_t* status) {
  gNow += 10000;
  mailbox->mNextCheckTime = gNow - 1;
  double wallStart = wallSeconds(), cpuStart = cpuSeconds();
  mailbox->tick(1);
  pumpUntil([&] { return mailbox->mCheckState == CHECK_ENDED; }, 600000);
  zTiming timing = {wallSeconds() - wallStart, cpuSeconds() - cpuStart};
  *status = mailbox->mStatus;
  mailbox->tick(1);
  return timing;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const char* modeName(int16_t security) {
  return security == SECURITY_TLS ? "TLS" : security == SECURITY_STLS ? "STLS" : "None";
}

void figures(int count, int rounds) {
  // With ssl = required the plain login is refused, so None goes to a server of its own.
  zDovecot plain(count);
  zDovecot secure(count, "good");
  if (!plain.mRunning || !secure.mRunning) {
    std::printf("%-10d Dovecot did not start: %s%s\n", count, plain.mFailure.c_str(), secure.mFailure.c_str());
    return;
  }
  for (int16_t security : {SECURITY_NONE, SECURITY_TLS, SECURITY_STLS}) {
    zDovecot& server = security == SECURITY_NONE ? plain : secure;
    std::remove("uidl0001.tw");
    zMailServer mailbox;
    mailbox.mId = 1;
    zMailServer::replaceText(&mailbox.mpServerName, "localhost");
    zMailServer::replaceText(&mailbox.mpUserName, server.mUser);
    zMailServer::replaceText(&mailbox.mpPassword, server.mPassword);
    mailbox.mSecurity = security;
    mailbox.mPort = static_cast<int16_t>(security == SECURITY_TLS ? server.mTlsPort : server.mPort);
    int16_t status = 0;
    zTiming first = checkOnce(&mailbox, &status);
    int32_t firstNew = mailbox.mNewCount;
    mailbox.acknowledge();
    // Wall time per check as the median; CPU as the mean over the rounds, since the
    // process CPU clock under Wine ticks only every 10 ms or so.
    std::vector<double> walls;
    double cpuTotal = 0;
    for (int round = 0; round < rounds; ++round) {
      zTiming steady = checkOnce(&mailbox, &status);
      walls.push_back(steady.wall);
      cpuTotal += steady.cpu;
    }
    std::printf("%-9d %-5s %12.4f s %12.4f s %12.4f s %12.4f s   (status %d, new at first %d)\n", count,
                modeName(security), median(walls), cpuTotal / rounds, first.wall, first.cpu, status,
                firstNew);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  zTempDirectory directory;
  zRecordingController controller;
  setTimeSource([] { return gNow; });
  GLBSocketFactory = createExecSocket;
  std::printf("steady state: %d checks with nothing new (wall: median, CPU: mean); first: everything new\n",
              rounds);
  std::printf("%-9s %-5s %14s %14s %14s %14s\n", "messages", "mode", "steady wall", "steady CPU", "first wall",
              "first CPU");
  for (int count : {0, 10000}) figures(count, rounds);
  return 0;
}
