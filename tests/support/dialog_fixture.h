// The fixture of the suites that open the program's dialogs through the controller and drive
// them as a user would (tests/support/dialog_driver.h), and the step they all use.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/dialog_driver.h"
#ifdef _WIN32
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/windows_program.h"
#endif

class zDialogFixture : public zAppFixture {
 protected:
  void TearDown() override {
    dialogdriver::stop();
    zAppFixture::TearDown();
  }

  // Runs a controller operation with the steps driving its dialogs: every step runs and no
  // dialog is left for the driver to cancel.
  void drive(std::vector<dialogdriver::Step> steps, const std::function<void()>& open) {
    dialogdriver::play(std::move(steps));
    open();
    EXPECT_EQ(dialogdriver::stepsLeft(), 0u);
    EXPECT_EQ(dialogdriver::leftOpen(), 0);
  }
};

// Clicks control id of the waiting dialog, which must take the click.
inline dialogdriver::Step click(int id) {
  return dialogdriver::act([id](HWND dialog) { EXPECT_TRUE(dialogdriver::click(dialog, id)) << id; });
}

// Whether control id of the waiting dialog takes input.
inline dialogdriver::Step expectEnabled(int id, bool enabled) {
  return dialogdriver::act(
      [id, enabled](HWND dialog) { EXPECT_EQ(enabled, dialogdriver::isEnabled(dialog, id)) << id; });
}

#ifdef _WIN32
// A picture of the dialog with its caption, cut from the screen once it has been painted;
// the step waits (the dialog stays open and keeps painting) until the file is there.
inline dialogdriver::Step dialogScreenshot(const std::string& name) {
  auto started = std::make_shared<DWORD>(0);
  auto shot = std::make_shared<std::string>();
  return [=](HWND dialog) {
    if (*started == 0) {
      RECT r;
      GetWindowRect(dialog, &r);
      *shot = startScreenshot(name, &r);
      *started = GetTickCount();
      return false;
    }
    bool there = fileExists(testhost::localPath(*shot));
    bool late = GetTickCount() - *started > 15000;
    EXPECT_FALSE(late && !there) << "no picture of " << name;
    return there || late;
  };
}
#endif
