// The ground of every check test: a working directory of its own, a set clock, the test
// controller, the scripted connection, and one mailbox record with known settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/mail_protocol.h"
#include "core/mail_server.h"
#include "core/pop_exec.h"
#include "net/socket_factory.h"
#include "net/socket_startup.h"
#include "tests/support/message_pump.h"
#include "tests/support/recording_controller.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/temp_dir.h"

// 127.0.0.1 and 192.168.1.5 as they lie in memory.
const uint32_t kLoopbackAddress = 0x0100007Fu;
const uint32_t kNetworkAddress = 0x0501A8C0u;

// The CAPA listing of the scripted sessions' server: USER and PASS, and pipelining.
const char kCapabilities[] = "+OK\r\nTOP\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n";

class zCheckFixture : public testing::Test {
 protected:
  static const uint32_t kStartTime = 1000000;

  void SetUp() override {
    sNow = kStartTime;
    setTimeSource([] { return sNow; });
    sLocalAddress = kNetworkAddress;
    GLBLocalAddressLookup = [](char* buffer, int) {
      buffer[0] = '\0';
      return sLocalAddress;
    };
    useScriptedNetwork();
    GLBTraceEnabled = 0;
    mController.reset(new zRecordingController);
    mMailbox.reset(new zMailServer);
    mMailbox->mId = 1;
    zMailServer::replaceText(&mMailbox->mpUserName, "bob");
    zMailServer::replaceText(&mMailbox->mpServerName, "mail.example");
    zMailServer::replaceText(&mMailbox->mpPassword, "s3cret");
  }

  void TearDown() override {
    mMailbox.reset();
    mController.reset();
    GLBTraceEnabled = 0;
    GLBLocalAddressLookup = getLocalAddress;
    setTimeSource(nullptr);
  }

  zScriptedSocket* socket() { return scriptedNetwork().last; }

  // The mailbox is an IMAP one on IMAP's port, without the seen state an earlier case left.
  void useImap() {
    mMailbox->mPort = 143;
    mMailbox->setProtocol(&IMAP_PROTOCOL);
    mMailbox->deleteSeenIds();
    mMailbox->loadSeenIds();
  }

  // Makes the mailbox due and gives it the tick that starts its check.
  void startCheck() {
    mMailbox->mNextCheckTime = sNow - 1;
    mMailbox->tick(1);
  }

  // A check over real sockets: one clock step on, the check to its end while the loop runs,
  // then the tick that deletes the session.
  void runCheckToItsEnd() {
    sNow += 1000;
    startCheck();
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000));
    mMailbox->tick(1);
  }

  void ticks(int n) {
    for (int i = 0; i < n; ++i) mMailbox->tick(1);
  }

  // A mailbox's summary lines as the main window reads them, from line 0 to the empty line
  // that ends them, each followed by its LF.
  static std::string summaryLines(zMailServer* mailbox) {
    std::string text;
    int32_t length = 0;
    for (int32_t i = 0;; ++i) {
      const char* line = mailbox->getSummaryLine(i, &length);
      if (line == nullptr || length <= 0) return text;
      text.append(line, static_cast<size_t>(length)).push_back('\n');
    }
  }

  // The commands the checks since the trace was turned on sent, from the trace log.
  std::vector<std::string> sentCommands() {
    std::vector<std::string> commands;
    std::string trace = readFile("twtrace.log");
    for (size_t at = trace.find(">>"); at != std::string::npos; at = trace.find(">>", at + 2))
      commands.push_back(trace.substr(at + 2, trace.find("\r\n", at) - at - 2));
    return commands;
  }

  static uint32_t sNow;
  static uint32_t sLocalAddress;
  zTempDirectory mDirectory;
  std::unique_ptr<zRecordingController> mController;
  std::unique_ptr<zMailServer> mMailbox;
};
