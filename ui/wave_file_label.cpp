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
  WCHAR chosen[WAVE_PATH_SIZE] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, chosen, WAVE_PATH_SIZE) == 0) chosen[0] = 0;
  if (chooseWaveFile(dialog, chosen) != 1) return;
  // The settings keep the name in the ANSI code page, as sndPlaySoundA takes it: a character
  // it lacks would be stored as '?', naming another file or none.
  char bytes[2 * WAVE_PATH_SIZE];
  BOOL lost = FALSE;
  int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, chosen, -1, bytes, sizeof bytes, nullptr, &lost);
  char message[WORK_AREA_SIZE];
  if (written == 0 || lost) {
    std::snprintf(message, sizeof message,
                  "The name of this file has characters that %s cannot keep in its settings.  Please "
                  "choose a file whose name and folders use only the characters of the system's "
                  "language for non-Unicode programs.",
                  GLBProductName);
    refuse(dialog, message);
    return;
  }
  if (std::strlen(bytes) > maxLength) {
    // Cut, the path would name another file or none.
    std::snprintf(message, sizeof message,
                  "The path of this file is longer than the %lu characters %s can keep.  Please "
                  "choose a file with a shorter path.",
                  static_cast<unsigned long>(maxLength), GLBProductName);
    refuse(dialog, message);
    return;
  }
  setItemText(dialog, labelId, bytes);
}
