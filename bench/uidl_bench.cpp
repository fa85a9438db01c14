// Figures for telling new messages from seen ones: the CPU time of takeServerIds for
// mailboxes of 1,000, 10,000 and 100,000 messages, with everything new and with nothing new,
// side by side with a walk of the whole cache per id; then the wall and CPU time of a whole
// steady-state check (nothing new) against Dovecot on loopback, over POP3 and over IMAP.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/mail_server.h"
#include "net/socket_factory.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/recording_controller.h"
#include "tests/support/temp_dir.h"

namespace {

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double wallSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string listingOf(int count) {
  std::string listing;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "%d %08x%08x\r\n", i, i, 0x6b2a4634);
    listing += line;
  }
  return listing + ".\r\n";
}

// The count of unseen ids as a walk of the cache for every id finds it.
int32_t naiveNewCount(zMailServer& mailbox, const std::string& listing) {
  int32_t count = 0;
  for (size_t at = 0; at < listing.size() && listing[at] != '.';) {
    size_t end = listing.find("\r\n", at);
    size_t blank = listing.find(' ', at);
    if (!mailbox.isSeenId(listing.substr(blank + 1, end - blank - 1).c_str())) ++count;
    at = end + 2;
  }
  return count;
}

void processingFigures() {
  std::printf("%-10s %-12s %16s %16s\n", "messages", "case", "takeServerIds", "walk per id");
  for (int count : {1000, 10000, 100000}) {
    std::string listing = listingOf(count);
    for (bool nothingNew : {false, true}) {
      zMailServer mailbox;
      mailbox.mId = 1;
      mailbox.mpSeenIds->init(nothingNew ? listing.c_str() : "");
      double start = cpuSeconds();
      mailbox.takeServerIds(listing.c_str(), nullptr);
      double fast = cpuSeconds() - start;

      mailbox.mpSeenIds->init(nothingNew ? listing.c_str() : "");
      start = cpuSeconds();
      int32_t naive = naiveNewCount(mailbox, listing);
      double slow = cpuSeconds() - start;
      if (naive != (nothingNew ? 0 : count)) std::printf("walk disagrees: %d\n", naive);
      std::printf("%-10d %-12s %14.4f s %14.4f s\n", count, nothingNew ? "nothing new" : "all new",
                  fast, slow);
    }
  }
}

uint32_t gNow = 2000000000u;

void checkFigures() {
  std::printf("\n%-10s %-9s %16s %16s\n", "messages", "protocol", "check wall", "check CPU");
  for (int count : {1000, 10000, 50000, 100000}) {
    zDovecotSetup setup;
    setup.messages = count;
    setup.imap = true;
    zDovecot server(setup);
    if (!server.mRunning) {
      std::printf("%-10d Dovecot did not start: %s\n", count, server.mFailure.c_str());
      continue;
    }
    for (const zMailProtocol* protocol : {&POP3_PROTOCOL, &IMAP_PROTOCOL}) {
      zMailServer mailbox;
      mailbox.mId = protocol == &IMAP_PROTOCOL ? 2 : 1;
      zMailServer::replaceText(&mailbox.mpServerName, "127.0.0.1");
      zMailServer::replaceText(&mailbox.mpUserName, server.mUser);
      zMailServer::replaceText(&mailbox.mpPassword, server.mPassword);
      mailbox.mPort = static_cast<int16_t>(protocol == &IMAP_PROTOCOL ? server.mImapPort : server.mPort);
      mailbox.setProtocol(protocol);
      mailbox.loadSeenIds();
      double wall = 0, cpu = 0;
      // The first check sees everything; the second is the steady state.
      for (int round = 0; round < 2; ++round) {
        gNow += 10000;
        mailbox.mNextCheckTime = gNow - 1;
        double wallStart = wallSeconds(), cpuStart = cpuSeconds();
        mailbox.tick(1);
        pumpUntil([&] { return mailbox.mCheckState == CHECK_ENDED; }, 600000);
        wall = wallSeconds() - wallStart;
        cpu = cpuSeconds() - cpuStart;
        mailbox.tick(1);
      }
      std::printf("%-10d %-9s %14.4f s %14.4f s   (status %d, new %d)\n", count, protocol->mpName, wall, cpu,
                  mailbox.mStatus, mailbox.mNewCount);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  zTempDirectory directory;
  zRecordingController controller;
  setTimeSource([] { return gNow; });
  processingFigures();
  if (argc < 2 || std::string(argv[1]) != "--no-dovecot") checkFigures();
  return 0;
}
