// The Browse button of the dialogs that name a wave file in a label.
#include <cstdio>
#include <cstring>

#include "core/limits.h"
#include "platform/globals.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

void browseWaveFile(HWND dialog, int labelId, size_t maxLength) {
  char path[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, labelId, path);
  if (chooseWaveFile(dialog, path) != 1) return;
  if (std::strlen(path) > maxLength) {
    // Cut, the path would name another file or none.
    char message[WORK_AREA_SIZE];
    std::snprintf(message, sizeof message,
                  "The path of this file is longer than the %lu characters %s can keep.  Please "
                  "choose a file with a shorter path.",
                  static_cast<unsigned long>(maxLength), GLBProductName);
    refuse(dialog, message);
    return;
  }
  setItemText(dialog, labelId, path);
}
