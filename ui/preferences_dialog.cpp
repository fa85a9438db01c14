// The Preferences dialog: the new-mail actions, the reminder tune and its period, the retry
// period, the connected-only switch and the quiet hours, read from and written to the
// controller's preferences, which it passes in lParam; and whether Tarnwell starts when the
// user signs in, which its shortcut in the Startup folder says.
#include <cstdio>
#include <cstring>

#include "core/decimal.h"
#include "core/limits.h"
#include "core/mail_controller.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"
#include "ui/startup_shortcut.h"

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

// "HH:MM" of a minute of the day.
void setTimeOfDay(HWND dialog, int id, int16_t minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
  setItemText(dialog, id, text);
}

// A minute of the day from "H:MM" or "HH:MM" (00:00 to 23:59), or -1.
int16_t typedTimeOfDay(HWND dialog, int id) {
  char text[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, id, text);
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon == text || colon - text > 2 || std::strlen(colon + 1) != 2) return -1;
  for (const char* c = text; *c != '\0'; ++c)
    if (c != colon && (*c < '0' || *c > '9')) return -1;
  int64_t hours = decimalPrefix(text, static_cast<size_t>(colon - text));
  int64_t minutes = decimalPrefix(colon + 1, 2);
  if (hours > 23 || minutes > 59) return -1;
  return static_cast<int16_t>(hours * 60 + minutes);
}

void followQuietBox(HWND dialog) {
  bool on = isButtonChecked(dialog, IDC_QUIET_HOURS) == BST_CHECKED;
  enableItem(dialog, IDC_QUIET_FROM, on);
  enableItem(dialog, IDC_QUIET_TO, on);
}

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
  bool quiet = settings->mQuietFrom >= 0 && settings->mQuietTo >= 0;
  if (quiet) checkButton(dialog, IDC_QUIET_HOURS, BST_CHECKED);
  // Unset, the fields offer the night.
  setTimeOfDay(dialog, IDC_QUIET_FROM, quiet ? settings->mQuietFrom : 22 * 60);
  setTimeOfDay(dialog, IDC_QUIET_TO, quiet ? settings->mQuietTo : 7 * 60);
  followQuietBox(dialog);
  if (startsAtSignIn()) checkButton(dialog, IDC_START_AT_SIGN_IN, BST_CHECKED);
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
  bool quiet = isButtonChecked(dialog, IDC_QUIET_HOURS) == BST_CHECKED;
  int16_t quietFrom = quiet ? typedTimeOfDay(dialog, IDC_QUIET_FROM) : -1;
  int16_t quietTo = quiet ? typedTimeOfDay(dialog, IDC_QUIET_TO) : -1;
  if (quiet && (quietFrom < 0 || quietTo < 0)) {
    refuse(dialog, "The quiet hours must be times of the day from 00:00 to 23:59, as HH:MM.");
    return;
  }
  settings->mQuietFrom = quietFrom;
  settings->mQuietTo = quietTo;
  bool start = isButtonChecked(dialog, IDC_START_AT_SIGN_IN) == BST_CHECKED;
  if (start != startsAtSignIn() && !setStartsAtSignIn(start))
    refuse(dialog, start ? "The shortcut in the Startup folder could not be made."
                         : "The shortcut in the Startup folder could not be removed.");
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
        case IDC_QUIET_HOURS:
          followQuietBox(dialog);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return FALSE;
  }
}
