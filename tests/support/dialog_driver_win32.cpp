// The dialog driver on Windows: a thread timer, dispatched by whichever modal loop runs,
// looks for this thread's windows of the dialog class. A message box (caption "Tarnwell") is
// answered first, then an open-file dialog (it has the file-name box 0x47c), then the
// innermost of the program's dialogs (the one still enabled) gets the next step. Every
// action is a window message, as a user's keys and clicks would send.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "tests/support/dialog_driver.h"
#include "tests/support/dialog_driver_platform.h"

namespace dialogdriver {

namespace {

// A window's text as the user reads it, through the W call, in UTF-8.
std::string windowText(HWND window) {
  if (window == nullptr) return "";
  int length = GetWindowTextLengthW(window);
  std::wstring units(static_cast<size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(window, &units[0], length + 1);
  if (got <= 0) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, units.c_str(), got, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units.c_str(), got, &text[0], size, nullptr, nullptr);
  return text;
}


const int kFileNameBox = 0x47c;
const UINT kPeriodMs = 30;

UINT_PTR gTimer = 0;
// A box's handler may dispatch messages itself; the timer then leaves everything alone.
bool gInBoxHandler = false;

BOOL CALLBACK collect(HWND window, LPARAM list) {
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpA(className, "#32770") == 0 && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> threadDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool isMessageBox(HWND window) { return caption(window) == "Tarnwell"; }
bool isOpenFile(HWND window) { return GetDlgItem(window, kFileNameBox) != nullptr; }

// The icon a box shows, told by comparing it with the system's shared icons.
UINT boxIcon(HWND box) {
  struct Known {
    LPCSTR name;
    UINT style;
  };
  const Known known[] = {{IDI_HAND, MB_ICONERROR},
                         {IDI_QUESTION, MB_ICONQUESTION},
                         {IDI_ASTERISK, MB_ICONINFORMATION},
                         {IDI_EXCLAMATION, MB_ICONWARNING}};
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    HICON shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (shown == nullptr) continue;
    for (const Known& k : known)
      if (shown == LoadIconA(nullptr, k.name)) return k.style;
  }
  return 0;
}

void answerBox(HWND box) {
  Box seen;
  seen.text = windowText(GetDlgItem(box, 0xFFFF));
  seen.caption = caption(box);
  seen.owner = GetWindow(box, GW_OWNER);
  seen.icon = boxIcon(box);
  seen.buttons = GetDlgItem(box, IDYES) != nullptr ? MB_YESNO : MB_OK;
  gInBoxHandler = true;
  int answer = platform::boxShown(seen);
  gInBoxHandler = false;
  SendMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
}

// The file-name box's text in UTF-8, and set from UTF-8, as a user types any name.
std::string fileNameText(HWND dialog) {
  WCHAR wide[MAX_PATH] = L"";
  GetDlgItemTextW(dialog, kFileNameBox, wide, MAX_PATH);
  char text[4 * MAX_PATH] = "";
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

void setFileNameText(HWND dialog, const std::string& text) {
  WCHAR wide[MAX_PATH] = L"";
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, MAX_PATH);
  SetDlgItemTextW(dialog, kFileNameBox, wide);
}

void answerOpenFile(HWND dialog) {
  std::string chosen;
  if (platform::openFileShown(fileNameText(dialog), &chosen)) {
    setFileNameText(dialog, chosen);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  } else {
    // OK on a folder's name opens that folder in the dialog, as a user's double click would.
    if (!chosen.empty()) {
      setFileNameText(dialog, chosen);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

// Which open-file dialogs were already answered: a posted answer takes a moment to close it.
std::vector<HWND> gAnswered;

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  if (gInBoxHandler) return;
  std::vector<HWND> dialogs = threadDialogs();
  for (HWND window : dialogs)
    if (isMessageBox(window)) {
      answerBox(window);
      return;
    }
  for (HWND window : dialogs)
    if (isOpenFile(window)) {
      for (HWND done : gAnswered)
        if (done == window) return;
      gAnswered.push_back(window);
      answerOpenFile(window);
      return;
    }
  for (HWND window : dialogs)
    if (IsWindowEnabled(window)) {
      platform::dialogIdle(window);
      return;
    }
}

HWND control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

}  // namespace

namespace platform {

void startDriving() {
  if (gTimer == 0) gTimer = SetTimer(nullptr, 0, kPeriodMs, tick);
}

void stopDriving() {
  if (gTimer != 0) KillTimer(nullptr, gTimer);
  gTimer = 0;
  gAnswered.clear();
}

void cancelDialog(HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }

}  // namespace platform

std::string caption(HWND dialog) { return windowText(dialog); }

bool hasControl(HWND dialog, int id) { return control(dialog, id) != nullptr; }

std::string text(HWND dialog, int id) {
  return windowText(control(dialog, id));
}

bool isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool isEnabled(HWND dialog, int id) {
  HWND item = control(dialog, id);
  return item != nullptr && IsWindowEnabled(item);
}

bool type(HWND dialog, int id, const std::string& value) {
  if (!isEnabled(dialog, id)) return false;
  return SetDlgItemTextA(dialog, id, value.c_str()) != 0;
}

bool click(HWND dialog, int id) {
  if (!isEnabled(dialog, id)) return false;
  SendMessageA(control(dialog, id), BM_CLICK, 0, 0);
  return true;
}

bool selectRow(HWND dialog, int id, int row) {
  HWND list = control(dialog, id);
  if (list == nullptr || !IsWindowEnabled(list)) return false;
  if (SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0) == LB_ERR) return false;
  // LB_SETCURSEL itself notifies nobody; a click on the row would.
  if (GetWindowLongA(list, GWL_STYLE) & LBS_NOTIFY)
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return true;
}

bool dragHeaderDivider(HWND dialog, int id, int column, int width) {
  HWND header = control(dialog, id);
  RECT item;
  if (header == nullptr ||
      !SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)))
    return false;
  int y = (item.top + item.bottom) / 2;
  int from = item.right - 1;
  int to = item.left + width - 1;
  SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
  SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from + to) / 2, y));
  SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
  SendMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
  return true;
}

}  // namespace dialogdriver
