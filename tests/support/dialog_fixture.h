// The fixture of the suites that open the program's dialogs through the controller and drive
// them as a user would (tests/support/dialog_driver.h), and the step they all use.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/support/app_fixture.h"
#include "tests/support/dialog_driver.h"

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
