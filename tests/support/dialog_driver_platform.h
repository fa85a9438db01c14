// Between the two halves of the dialog driver: what each platform's half provides, and the
// shared calls it makes when a dialog waits, a message box or an open-file dialog comes up.
#pragma once

#include <string>

#include "tests/support/dialog_driver.h"

namespace dialogdriver {
namespace platform {

// Provided by the platform's half.
void startDriving();
void stopDriving();
// Ends a dialog as Escape would.
void cancelDialog(HWND dialog);

// Called by the platform's half.
void dialogIdle(HWND dialog);
int boxShown(const Box& box);
// True with the chosen path; false to cancel, with the folder to browse to first in *chosen
// when it is not empty.
bool openFileShown(const std::string& initialFile, std::string* chosen);
// Whether anything is left to do (the platform may then stop its timer).
bool driving();

}  // namespace platform
}  // namespace dialogdriver
