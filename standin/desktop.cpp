// Stand-in desktop: window placement, visibility and enabled state, class icons, the
// foreground window, message boxes, sounds, the notification-area icon, and the recordings
// tests read.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "standin/window_state.h"

namespace {

// Frame, caption and menu sizes of the stand-in desktop, in pixels.
const int kFrame = 4;
const int kCaption = 19;
const int kMenuBar = 19;
const int kScrollBar = 16;

// The answers a message box can give: the buttons its type shows.
bool boxHasButton(UINT style, int answer) {
  switch (style & 0x0F) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case 0x0002: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case 0x0005: return answer == IDRETRY || answer == IDCANCEL;
    default: return false;
  }
}

int firstButton(UINT style) {
  switch (style & 0x0F) {
    case 0x0002: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case 0x0005: return IDRETRY;
    default: return IDOK;
  }
}

// The stand-in's screen has its task bar along the top, so that the work area, from which
// a window's placement is counted, does not begin where the screen does.
const RECT kScreen = {0, 0, 1024, 768};
const LONG kTaskBarHeight = 30;
const RECT kWorkArea = {kScreen.left, kScreen.top + kTaskBarHeight, kScreen.right, kScreen.bottom};
// WS_CHILD: a child window's placement is in its parent's coordinates.
const DWORD kChildStyle = 0x40000000u;

struct Desktop {
  HWND foreground = nullptr;
  POINT cursor = {300, 300};
  standin::TrayState tray;
  int trayAdds = 0;
  std::vector<standin::MessageBoxRecord> boxes;
  std::function<int(const standin::MessageBoxRecord&)> boxHandler;
  std::vector<standin::SoundRecord> sounds;
  std::vector<UINT> beeps;
  std::map<std::string, UINT> registeredMessages;
  UINT dpi = 96;
};

Desktop& desktop() {
  static Desktop state;
  return state;
}

}  // namespace

namespace standin {

const TrayState& tray() { return desktop().tray; }
int trayAdds() { return desktop().trayAdds; }

std::string classIconName(HWND window) {
  if (!IsWindow(window)) return "";
  WindowClassState* state = classOf(window);
  return state != nullptr ? iconName(state->icon) : "";
}

std::vector<MessageBoxRecord>& messageBoxes() { return desktop().boxes; }

void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  desktop().boxHandler = std::move(handler);
}

std::vector<SoundRecord>& sounds() { return desktop().sounds; }
std::vector<UINT>& beeps() { return desktop().beeps; }

void restartShell() {
  desktop().tray = TrayState();
  UINT created = RegisterWindowMessageA("TaskbarCreated");
  std::vector<HWND> windows = liveWindows();
  for (HWND window : windows)
    if (IsWindow(window) && window->parent == nullptr) PostMessageA(window, created, 0, 0);
}

UINT screenDpi() { return desktop().dpi; }

// As Windows does when the scale of the screen changes: each top-level window is told its
// new DPI with a rectangle of its size scaled to it, at the same top left corner.
void setScreenDpi(UINT dpi) {
  UINT old = desktop().dpi;
  desktop().dpi = dpi;
  if (dpi == old) return;
  std::vector<HWND> windows = liveWindows();
  for (HWND window : windows) {
    if (!IsWindow(window) || window->parent != nullptr) continue;
    const RECT& r = window->rect;
    RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, static_cast<int>(dpi), static_cast<int>(old)),
                      r.top + MulDiv(r.bottom - r.top, static_cast<int>(dpi), static_cast<int>(old))};
    SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  }
}

void resetRecordings() {
  std::map<std::string, UINT> kept = desktop().registeredMessages;
  desktop() = Desktop();
  desktop().registeredMessages = kept;
  popups().clear();
  setPopupHandler(nullptr);
  resetDialogRecordings();
  launches().clear();
  clearMachineKeys();
  setUserNotificationState(QUNS_ACCEPTS_NOTIFICATIONS);
}

}  // namespace standin

BOOL ShowWindow(HWND window, int command) {
  if (!IsWindow(window)) return FALSE;
  BOOL wasVisible = window->visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      window->visible = false;
      break;
    case SW_MINIMIZE:
      window->visible = true;
      window->minimized = true;
      SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SW_RESTORE:
      // Restoring shows and activates the window, minimised or not.
      window->visible = true;
      window->minimized = false;
      desktop().foreground = window;
      SendMessageA(window, WM_SIZE, 0, 0);
      break;
    default:
      window->visible = true;
      break;
  }
  if (window->visible) InvalidateRect(window, nullptr, TRUE);
  // A child that is hidden uncovers its parent, which repaints there.
  if (wasVisible && !window->visible && standin::isChild(window)) InvalidateRect(window->parent, nullptr, TRUE);
  return wasVisible;
}

namespace standin {
HWND& focusedWindow() {
  static HWND focus = nullptr;
  return focus;
}
}  // namespace standin

// Moves the keyboard focus: WM_KILLFOCUS to the window that had it, WM_SETFOCUS to the one
// that gets it; returns the window that had it.
HWND SetFocus(HWND window) {
  HWND& focus = standin::focusedWindow();
  HWND previous = IsWindow(focus) ? focus : nullptr;
  if (window != nullptr && !IsWindow(window)) return nullptr;
  if (window == previous) return previous;
  focus = window;
  if (previous != nullptr) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr && focus == window && IsWindow(window))
    SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus(void) { return IsWindow(standin::focusedWindow()) ? standin::focusedWindow() : nullptr; }

BOOL IsWindowVisible(HWND window) { return IsWindow(window) && standin::isShown(window) ? TRUE : FALSE; }

// Returns whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsWindow(window)) return FALSE;
  BOOL wasDisabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    window->style &= ~WS_DISABLED;
    SendMessageA(window, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    SendMessageA(window, WM_CANCELMODE, 0, 0);
    if (!IsWindow(window)) return FALSE;
    window->style |= WS_DISABLED;
    SendMessageA(window, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  return IsWindow(window) && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

// A child window's parent, a popup's owner; nothing for other top-level windows.
HWND GetParent(HWND window) {
  if (!IsWindow(window)) return nullptr;
  if (standin::isChild(window) || (window->style & WS_POPUP)) return window->parent;
  return nullptr;
}

int GetClassNameA(HWND window, LPSTR name, int size) {
  if (!IsWindow(window) || name == nullptr || size <= 0) return 0;
  std::string cut = window->className.substr(0, static_cast<size_t>(size - 1));
  std::memcpy(name, cut.c_str(), cut.size() + 1);
  return static_cast<int>(cut.size());
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsWindow(window)) return FALSE;
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                       reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
  return IsWindow(window) ? static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  if (!IsWindow(window)) return FALSE;
  RECT& r = window->rect;
  if (!(flags & SWP_NOMOVE)) {
    LONG w = r.right - r.left, h = r.bottom - r.top;
    r = RECT{x, y, x + w, y + h};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

// As on Windows, a top-level window's restored rectangle comes in workspace coordinates,
// counted from the top left corner of the work area; a child's in its parent's coordinates.
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!IsWindow(window) || placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT))
    return FALSE;
  RECT normal = window->rect;
  if (!(window->style & kChildStyle)) {
    normal.left -= kWorkArea.left;
    normal.right -= kWorkArea.left;
    normal.top -= kWorkArea.top;
    normal.bottom -= kWorkArea.top;
  }
  placement->rcNormalPosition = normal;
  placement->showCmd = window->minimized ? SW_SHOWMINIMIZED : (window->visible ? SW_SHOWNORMAL : SW_HIDE);
  return TRUE;
}

BOOL IsIconic(HWND window) { return IsWindow(window) && window->minimized ? TRUE : FALSE; }

BOOL SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || pvParam == nullptr) return FALSE;
  *static_cast<RECT*>(pvParam) = kWorkArea;
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!IsWindow(window)) return FALSE;
  *rect = window->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsWindow(window)) return FALSE;
  LONG width = window->rect.right - window->rect.left;
  LONG height = window->rect.bottom - window->rect.top;
  int border = 0;
  if ((window->style & WS_CAPTION) == WS_CAPTION) {
    width -= 2 * kFrame;
    height -= 2 * kFrame + kCaption + (window->menu != nullptr ? kMenuBar : 0);
  } else if (standin::isChild(window)) {
    // A sunken client edge takes two pixels a side, a plain border one.
    border = (window->exStyle & WS_EX_CLIENTEDGE) ? 2 : ((window->style & WS_BORDER) ? 1 : 0);
  }
  width -= 2 * border;
  height -= 2 * border;
  if (window->scrollBarShown) width -= kScrollBar;
  *rect = RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                       reinterpret_cast<LPARAM>(text)));
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    case SM_CYMENU: return kMenuBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CXSMICON:
    case SM_CYSMICON: return MulDiv(16, static_cast<int>(desktop().dpi), 96);
    default: return 0;
  }
}

UINT GetDpiForWindow(HWND window) { return IsWindow(window) ? desktop().dpi : 0; }

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  desktop().foreground = window;
  return TRUE;
}

HWND GetForegroundWindow(void) { return IsWindow(desktop().foreground) ? desktop().foreground : nullptr; }

BOOL GetCursorPos(POINT* point) {
  *point = desktop().cursor;
  return TRUE;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  std::map<std::string, UINT>& registered = desktop().registeredMessages;
  auto found = registered.find(name);
  if (found != registered.end()) return found->second;
  UINT number = 0xC000 + static_cast<UINT>(registered.size());
  registered[name] = number;
  return number;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  for (HWND window : standin::liveWindows()) {
    if (className != nullptr && window->className != className) continue;
    if (windowName != nullptr && window->title != standin::ansiText(windowName)) continue;
    return window;
  }
  return nullptr;
}

LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
  standin::WindowClassState* state = IsWindow(window) ? standin::classOf(window) : nullptr;
  if (state == nullptr || index != GCLP_HICON) return 0;
  LONG_PTR old = reinterpret_cast<LONG_PTR>(state->icon);
  state->icon = reinterpret_cast<HICON>(value);
  return old;
}

LONG_PTR GetClassLongPtrA(HWND window, int index) {
  standin::WindowClassState* state = IsWindow(window) ? standin::classOf(window) : nullptr;
  if (state == nullptr || index != GCLP_HICON) return 0;
  return reinterpret_cast<LONG_PTR>(state->icon);
}

// A modal box: its owner is disabled while it is open, and what is queued is dispatched
// before the test's handler answers. An answer the box has no button for is refused: the
// box then fails (0), as no user could have given it.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  std::u16string wideText = standin::ansiText(text);
  std::u16string wideCaption = standin::ansiText(caption);
  return MessageBoxW(owner, text != nullptr ? wideText.c_str() : nullptr,
                     caption != nullptr ? wideCaption.c_str() : nullptr, style);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  if (owner != nullptr && !IsWindow(owner)) return 0;
  standin::MessageBoxRecord box{owner, standin::utf8Text(standin::wideText(text)),
                                standin::utf8Text(standin::wideText(caption)), style};
  desktop().boxes.push_back(box);
  std::function<int(const standin::MessageBoxRecord&)> handler = desktop().boxHandler;
  int answer = firstButton(style);
  standin::modalMoment(owner, true, [&] {
    if (handler) answer = handler(box);
  });
  if (!boxHasButton(style, answer)) {
    std::fprintf(stderr, "stand-in: message box \"%s\" has no button for answer %d\n", box.text.c_str(), answer);
    return 0;
  }
  return answer;
}

BOOL MessageBeep(UINT type) {
  desktop().beeps.push_back(type);
  return TRUE;
}

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
  desktop().sounds.push_back(standin::SoundRecord{sound == nullptr, sound != nullptr ? sound : "", flags});
  return TRUE;
}

// The tip is held as the shell holds it, in UTF-16; the test reads it in UTF-8.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (data == nullptr || data->cbSize < NOTIFYICONDATAW_V1_SIZE) return FALSE;
  standin::TrayState& tray = desktop().tray;
  switch (message) {
    case NIM_ADD:
      if (tray.present) return FALSE;
      ++desktop().trayAdds;
      tray = standin::TrayState();
      tray.present = true;
      tray.window = data->hWnd;
      tray.id = data->uID;
      break;
    case NIM_MODIFY:
      if (!tray.present || tray.window != data->hWnd || tray.id != data->uID) return FALSE;
      break;
    case NIM_DELETE:
      if (!tray.present || tray.window != data->hWnd || tray.id != data->uID) return FALSE;
      tray = standin::TrayState();
      return TRUE;
    default:
      return FALSE;
  }
  if (data->uFlags & NIF_MESSAGE) tray.callbackMessage = data->uCallbackMessage;
  if (data->uFlags & NIF_ICON) {
    tray.icon = standin::iconName(data->hIcon);
    tray.iconSize = standin::iconSize(data->hIcon);
  }
  bool longForm = data->cbSize >= NOTIFYICONDATAW_V2_SIZE;
  if (data->uFlags & NIF_TIP) {
    size_t n = 0;
    size_t units = longForm ? sizeof data->szTip / sizeof data->szTip[0] : 64;
    while (n < units && data->szTip[n] != 0) ++n;
    tray.tip = standin::utf8Text(standin::wideText(data->szTip, static_cast<int>(n)));
  }
  // The balloon is shown once, for as long as the shell chooses; an older form has none.
  if ((data->uFlags & NIF_INFO) && longForm) {
    tray.balloonTitle = standin::utf8Text(standin::wideText(data->szInfoTitle));
    tray.balloonText = standin::utf8Text(standin::wideText(data->szInfo));
    ++tray.balloons;
  }
  return TRUE;
}

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (data == nullptr || data->cbSize < NOTIFYICONDATAA_V1_SIZE) return FALSE;
  NOTIFYICONDATAW wide;
  std::memset(&wide, 0, sizeof wide);
  wide.cbSize = NOTIFYICONDATAW_V1_SIZE;
  wide.hWnd = data->hWnd;
  wide.uID = data->uID;
  wide.uFlags = data->uFlags;
  wide.uCallbackMessage = data->uCallbackMessage;
  wide.hIcon = data->hIcon;
  std::u16string tip = standin::ansiText(data->szTip, static_cast<int>(strnlen(data->szTip, sizeof data->szTip)));
  tip.copy(wide.szTip, sizeof wide.szTip / sizeof wide.szTip[0] - 1);
  return Shell_NotifyIconW(message, &wide);
}
