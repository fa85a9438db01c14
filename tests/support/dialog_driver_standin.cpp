// The dialog driver on the stand-in: its dialog loop's idle handler runs the steps, its
// message-box and open-file handlers take the answers, and every action and reading goes
// through the stand-in's own driver, which sends what Windows would.
#include "standin/dialog_driver.h"

#include "standin/recorder.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dialog_driver_platform.h"

namespace dialogdriver {

namespace {
// A thread timer keeps the dialog's loop turning, as on Windows, so that a step that sends
// nothing (one that only looks, or waits) is followed by the next idle.
UINT_PTR gTimer = 0;
}  // namespace

namespace platform {

void startDriving() {
  if (gTimer == 0) gTimer = SetTimer(nullptr, 0, 10, nullptr);
  standin::setDialogHandler([](HWND dialog) { dialogIdle(dialog); });
  standin::setMessageBoxHandler([](const standin::MessageBoxRecord& record) {
    Box box;
    box.text = record.text;
    box.caption = record.caption;
    box.owner = record.owner;
    box.icon = record.style & 0xF0;
    box.buttons = (record.style & 0x0F) == MB_YESNO ? MB_YESNO : MB_OK;
    return boxShown(box);
  });
  standin::setOpenFileHandler([](const standin::OpenFileRecord& record, std::string* chosen) {
    return openFileShown(record.initialFile, chosen);
  });
}

void stopDriving() {
  if (gTimer != 0) KillTimer(nullptr, gTimer);
  gTimer = 0;
  standin::setDialogHandler(nullptr);
  standin::setMessageBoxHandler(nullptr);
  standin::setOpenFileHandler(nullptr);
}

void cancelDialog(HWND dialog) { standin::userPressEscape(dialog); }

}  // namespace platform

std::string caption(HWND dialog) { return standin::dialogCaption(dialog); }

bool hasControl(HWND dialog, int id) { return standin::dialogControl(dialog, id).id != -1; }

std::string text(HWND dialog, int id) { return standin::dialogControl(dialog, id).text; }

bool isChecked(HWND dialog, int id) {
  return standin::dialogControl(dialog, id).check == BST_CHECKED;
}

bool isEnabled(HWND dialog, int id) {
  standin::ControlState control = standin::dialogControl(dialog, id);
  return control.id != -1 && control.enabled;
}

bool type(HWND dialog, int id, const std::string& value) {
  return standin::userType(dialog, id, value);
}

bool click(HWND dialog, int id) { return standin::userClick(dialog, id); }

bool selectRow(HWND dialog, int id, int row) { return standin::userSelectRow(dialog, id, row); }

bool dragHeaderDivider(HWND dialog, int id, int column, int width) {
  return standin::userDragHeaderDivider(dialog, id, column, width);
}

}  // namespace dialogdriver
