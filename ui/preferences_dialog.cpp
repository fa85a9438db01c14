// The Preferences dialog: the new-mail actions, the reminder tune and its period, the retry
// period and the connected-only switch, read from and written to the controller's
// preferences, which it passes in lParam.
#include <cstdio>
#include <cstring>

#include "core/decimal.h"
#include "core/limits.h"
#include "core/mail_controller.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

namespace {

// What the open dialog edits.
zPreferences* gPreferences = nullptr;

// The check boxes and the bits of the controller's flags they stand for.
struct zFlagBox {
  int id;
  uint16_t bit;
};
const zFlagBox kFlagBoxes[] = {{IDC_SHOW_MESSAGE_BOX, BOC_SHOW_MESSAGE_BOX},
                               {IDC_SET_TITLE, BOC_SET_TITLE},
                               {IDC_TO_FOREGROUND, BOC_TO_FOREGROUND},
                               {IDC_SOUND, BOC_SOUND},
                               {IDC_UPDATE_TRAY_TIP, BOC_UPDATE_TRAY_TIP},
                               {IDC_ONLY_IF_CONNECTED, BOC_ONLY_IF_CONNECTED}};

void followReminderBox(HWND dialog) {
  uint16_t on = isButtonChecked(dialog, IDC_PLAY_REMINDER) == BST_CHECKED;
  enableItem(dialog, IDC_REMINDER_PERIOD, on);
  enableItem(dialog, IDC_BROWSE, on);
}

INT_PTR init(HWND dialog, zPreferences* settings) {
  applyDialogFont(dialog);
  gPreferences = settings;
  for (const zFlagBox& box : kFlagBoxes)
    if (settings->mFlags & box.bit) checkButton(dialog, box.id, BST_CHECKED);
  setItemNumber(dialog, IDC_RETRY_PERIOD, static_cast<int32_t>(settings->mRetryPeriod));
  setItemNumber(dialog, IDC_REMINDER_PERIOD, settings->mReminderPeriod);
  setItemText(dialog, IDC_WAVE_FILE, settings->mReminderTune);
  if (settings->mReminderPeriod != 0) checkButton(dialog, IDC_PLAY_REMINDER, BST_CHECKED);
  // The period and Browse only matter with the reminder on, from the start as after a click.
  followReminderBox(dialog);
  return TRUE;
}

// A period of seconds from the field, or false after refusing one its field cannot hold.
bool readPeriod(HWND dialog, int id, int64_t max, const char* what, int64_t* seconds) {
  char text[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, id, text);
  *seconds = decimalPrefix(text, std::strlen(text));
  if (*seconds >= 0 && *seconds <= max) return true;
  char message[WORK_AREA_SIZE];
  std::snprintf(message, sizeof message, "The %s must be a number of seconds from 0 to %lld.",
                what, static_cast<long long>(max));
  refuse(dialog, message);
  return false;
}

void ok(HWND dialog) {
  zPreferences* settings = gPreferences;
  int64_t retry = 0;
  int64_t reminder = 0;
  bool remind = isButtonChecked(dialog, IDC_PLAY_REMINDER) == BST_CHECKED;
  if (!readPeriod(dialog, IDC_RETRY_PERIOD, RETRY_PERIOD_MAX, "retry period", &retry)) return;
  if (remind &&
      !readPeriod(dialog, IDC_REMINDER_PERIOD, REMINDER_PERIOD_MAX, "reminder period", &reminder))
    return;
  for (const zFlagBox& box : kFlagBoxes) {
    if (isButtonChecked(dialog, box.id) == BST_CHECKED)
      settings->mFlags |= box.bit;
    else
      settings->mFlags &= static_cast<uint16_t>(~box.bit);
  }
  settings->mRetryPeriod = retry > 0 ? static_cast<uint32_t>(retry) : RETRY_PERIOD_MIN;
  settings->mReminderPeriod = remind && reminder > 0 ? static_cast<int32_t>(reminder) : 0;
  // Browse let no longer path into the label.
  char tune[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, IDC_WAVE_FILE, tune);
  std::strncpy(settings->mReminderTune, tune, sizeof settings->mReminderTune - 1);
  settings->mReminderTune[sizeof settings->mReminderTune - 1] = '\0';
  EndDialog(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK DlgSetup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG:
      return init(dialog, reinterpret_cast<zPreferences*>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          ok(dialog);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        case IDC_BROWSE:
          browseWaveFile(dialog, IDC_WAVE_FILE, REMINDER_TUNE_MAX_LENGTH);
          break;
        case IDC_PLAY_REMINDER:
          followReminderBox(dialog);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return FALSE;
  }
}
