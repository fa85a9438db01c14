// The ground of the program's own tests: the real main window with its controller, a set
// clock, and the program's files in a working directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/boc.h"
#include "app/main_window.h"
#include "core/clock.h"
#include "core/mail_server.h"
#include "tests/support/temp_dir.h"
#include "toolkit/dialog.h"

class zAppFixture : public testing::Test {
 protected:
  static const uint32_t kStartTime = 1000000;

  void SetUp() override;
  void TearDown() override;

  // A mailbox added to the controller with known settings.
  zMailServer* addMailbox(const char* user, const char* server);
  // One on a server of this machine (127.0.0.1) at port.
  zMailServer* mailboxOn(const char* user, uint16_t port);
  // As the one-second timer does.
  void timerTicks(int n);
  std::string title();

  zBOC* controller() { return mWindow->mpBOC; }

  static uint32_t sNow;
  std::unique_ptr<zMainWindow> mWindow;
  std::unique_ptr<zTempDirectory> mDirectory;
};

// The same on a fresh stand-in desktop, with new mail told without the message box (by the
// title and the tray alone), so that a test reads the tray and what was started.
class zTrayAppFixture : public zAppFixture {
 protected:
  void SetUp() override;
};
