// The toolkit's window class, its dispatch and the window-level operations.
#include "toolkit/window.h"

#include <cstdio>
#include <cstring>

#include "platform/globals.h"

// Ties windows to zWindow objects and turns the objects' methods into Win32 calls on their
// handles. createWindowEx puts the object in this global just before it asks for the window;
// AllWndProc takes it at WM_NCCREATE, stores it in the window's extra bytes and from then on
// passes messages to handleMessage, which drops the handle at WM_NCDESTROY. With one global for
// the hand-over, two threads must not create windows at the same time. notifyTray remembers the
// last icon name and tip, from which restoreTrayIcon adds the icon again.
zWindow* GLBCreatingWindow = nullptr;

namespace {

// Cuts the text to size - 1 bytes and always ends it with a NUL; a null text gives an empty
// string.
void copyCut(char* destination, size_t size, const char* text) {
  std::snprintf(destination, size, "%s", text != nullptr ? text : "");
}

// Copies at most size - 1 units and a zero; a surrogate pair is never split.
void copyCut(WCHAR* destination, size_t size, const WCHAR* text) {
  size_t n = 0;
  if (text != nullptr)
    while (n + 1 < size && text[n] != 0) ++n;
  // True only when the text was cut and the last unit kept is the first half of a pair. With size
  // 4 and the text a, b and a pair, n stops at 3 on the high half and goes back to 2, so just "ab"
  // is copied.
  if (n > 0 && n + 1 == size && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) destination[i] = text[i];
  destination[n] = 0;
}

// The wide form of an ASCII name (a class name).
const size_t kNameSize = 64;
// destination must hold kNameSize units; longer names are cut to 63 and null gives an empty
// string. The cast through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of
// sign-extending it to 0xFFE9.
void asciiName(WCHAR* destination, const char* name) {
  size_t i = 0;
  for (; name != nullptr && name[i] != '\0' && i + 1 < kNameSize; ++i)
    destination[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
  destination[i] = 0;
}

}  // namespace

LRESULT CALLBACK AllWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reads the slot that cbWndExtra reserves. It holds zero until WM_NCCREATE has been handled.
  zWindow* object = reinterpret_cast<zWindow*>(GetWindowLongPtrA(window, 0));
  if (message == WM_NCCREATE && GLBCreatingWindow != nullptr) {
    object = GLBCreatingWindow;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(object));
    // Cleared before the message is handled, so that a further window created while this one is
    // being set up is not bound to the same object.
    GLBCreatingWindow = nullptr;
    // Set here because CreateWindowExW has not returned yet, while handleMessage already needs the
    // handle for DefWindowProcW.
    object->mHwnd = window;
  }
  // Messages sent ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, end here. For WM_NCCREATE
  // itself, 0 makes the creation fail, so a window of this class cannot come into being without an
  // object.
  if (object == nullptr) return 0;
  return object->handleMessage(message, wParam, lParam);
}

// Gives the class atom, or 0 on failure, which includes a name that is already registered.
// Registering through the wide call makes the windows Unicode ones, matching DefWindowProcW in
// handleMessage.
WORD registerWindowClass(const char* className, const char* iconName, const char* menuName,
                         UINT style) {
  WCHAR wideClassName[kNameSize];
  WCHAR wideMenuName[kNameSize];
  asciiName(wideClassName, className);
  asciiName(wideMenuName, menuName);
  WNDCLASSW windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpszClassName = wideClassName;
  windowClass.hInstance = GLBInstance;
  windowClass.lpfnWndProc = AllWndProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hIcon = iconName != nullptr ? LoadIconA(GLBInstance, iconName) : nullptr;
  windowClass.lpszMenuName = menuName != nullptr ? wideMenuName : nullptr;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.style = style;
  windowClass.cbClsExtra = 0;
  // Room for the one object pointer that AllWndProc keeps at offset 0.
  windowClass.cbWndExtra = sizeof(void*);
  return RegisterClassW(&windowClass);
}

// Runs until WM_QUIT, for which GetMessageA gives 0; the result is the exit code passed to
// PostQuitMessage.
WPARAM runMessageLoop() {
  MSG msg;
  std::memset(&msg, 0, sizeof msg);
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return msg.wParam;
}

zWindow::zWindow() : mpParent(nullptr), mHwnd(nullptr), mFont(), mTrayIcon(), mTrayTip() {}

zWindow::zWindow(zWindow* parent) : zWindow() { mpParent = parent; }

// The font is deleted after the window, which may still draw with it while it is destroyed.
zWindow::~zWindow() {
  // DestroyWindow works only on the thread that created the window, so the object must be
  // destroyed on that thread too.
  if (mHwnd != nullptr) DestroyWindow(mHwnd);
}

LRESULT zWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle goes with the window, so that a later destructor never names a window that
  // Windows may already have given to someone else.
  if (message == WM_NCDESTROY) {
    // The default handling comes first because it still needs the handle that the next line
    // clears.
    LRESULT result = DefWindowProcW(mHwnd, message, wParam, lParam);
    mHwnd = nullptr;
    return result;
  }
  return DefWindowProcW(mHwnd, message, wParam, lParam);
}

int zWindow::show(int flag) {
  // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
  ShowWindow(mHwnd, flag ? SW_SHOWNA : SW_HIDE);
  return 0;
}

HWND zWindow::setFocus() { return SetFocus(mHwnd); }
BOOL zWindow::isVisible() { return IsWindowVisible(mHwnd); }
// As with maximize and restore, the result tells whether the window was visible before, not
// whether the call succeeded.
BOOL zWindow::minimize() { return ShowWindow(mHwnd, SW_MINIMIZE); }
BOOL zWindow::maximize() { return ShowWindow(mHwnd, SW_SHOWMAXIMIZED); }
BOOL zWindow::restore() { return ShowWindow(mHwnd, SW_RESTORE); }

// Gives the restored position even while the window is minimized or maximized. When the query
// fails, the four outputs keep the caller's values.
void zWindow::getPlacement(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  WINDOWPLACEMENT placement;
  std::memset(&placement, 0, sizeof placement);
  placement.length = sizeof placement;
  if (!GetWindowPlacement(mHwnd, &placement)) return;
  const RECT& r = placement.rcNormalPosition;
  // A top-level window's placement counts from the work area, which starts past a task bar
  // on the left or at the top; setBounds takes screen coordinates, so the place is given in
  // those, and the window comes back where it was rather than moved by the task bar.
  RECT workArea = {0, 0, 0, 0};
  // With a task bar 60 pixels wide on the left, a window at screen x 100 has r.left 40, and 40 +
  // 60 gives 100 again. A window with a parent object, or a failed query, gets no offset.
  if (mpParent != nullptr || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0))
    workArea = RECT{0, 0, 0, 0};
  *x = r.left + workArea.left;
  *y = r.top + workArea.top;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

BOOL zWindow::setSize(int width, int height) {
  return SetWindowPos(mHwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

BOOL zWindow::setBounds(int x, int y, int width, int height) {
  return SetWindowPos(mHwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL zWindow::moveTo(int x, int y) {
  return SetWindowPos(mHwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

LRESULT zWindow::setText(const WCHAR* text) { return SetWindowTextW(mHwnd, text); }

// buffer must hold 256 bytes; a longer text is cut to 255 and a NUL.
LRESULT zWindow::getText(char* buffer) {
  return sendMessage(WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
}

LRESULT zWindow::sendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(mHwnd, message, wParam, lParam);
}

BOOL zWindow::postMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(mHwnd, message, wParam, lParam);
}

// width and height are both input and output: the wished size goes in, with 0 for a default, and
// the average character width and the line height of the font actually chosen come out.
int32_t zWindow::setFont(const char* faceName, int32_t* width, int32_t* height) {
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  font.lfHeight = *height != 0 ? *height : 14;
  // Without a given width, two thirds of the height: 18 gives 12. If both are 0 the width stays 0,
  // and the font mapper picks one to suit the height.
  font.lfWidth = *width != 0 ? *width : (2 * *height) / 3;
  font.lfWeight = FW_NORMAL;
  copyCut(font.lfFaceName, LF_FACESIZE, faceName != nullptr ? faceName : "Arial");
  // Deletes the previous font, so whoever was given its handle must have let go of it before this
  // call.
  mFont.reset(CreateFontIndirectA(&font));
  TEXTMETRICA metrics;
  std::memset(&metrics, 0, sizeof metrics);
  {
    // The inner scope ends the selection first and then releases the context, in reverse order of
    // declaration.
    ScopedWindowDc dc(mHwnd);
    ScopedSelectObject selected(dc, mFont);
    GetTextMetricsA(dc, &metrics);
  }
  *width = metrics.tmAveCharWidth;
  *height = metrics.tmHeight + metrics.tmExternalLeading;
  return *height;
}

BOOL zWindow::invalidate() { return InvalidateRect(mHwnd, nullptr, FALSE); }

int zWindow::createWindow(const char* title, int x, int y, int width, int height, DWORD style,
                          HWND parentWindow) {
  // Runs on every call; once the class exists, registration merely fails and the existing class is
  // used, so the result is not needed.
  registerWindowClass(TOOLKIT_WINDOW_CLASS, nullptr, nullptr, CS_HREDRAW | CS_DBLCLKS);
  return createWindowEx(TOOLKIT_WINDOW_CLASS, title, x, y, width, height, style, parentWindow,
                        nullptr);
}

// The title goes through asciiName and is cut to 63 characters; setText takes longer or non-ASCII
// ones. For a child window, menuOrId carries the control's number instead of a menu.
int zWindow::createWindowEx(const char* className, const char* title, int x, int y, int width,
                            int height, DWORD style, HWND parentWindow, HMENU menuOrId) {
  WCHAR wideClassName[kNameSize];
  WCHAR wideTitle[kNameSize];
  asciiName(wideClassName, className);
  asciiName(wideTitle, title);
  GLBCreatingWindow = this;
  HWND window = CreateWindowExW(0, wideClassName, wideTitle, style, x, y, width, height, parentWindow,
                                menuOrId, GLBInstance, nullptr);
  // The pointer is still there if creation failed before WM_NCCREATE or if the class has another
  // window procedure. Left behind, it would be bound to the next window AllWndProc sees.
  if (GLBCreatingWindow == this) GLBCreatingWindow = nullptr;
  // For a class not served by AllWndProc this is the only place the handle is stored; after a
  // failure it becomes null.
  mHwnd = window;
  return window != nullptr ? 1 : 0;
}

void zWindow::setMenuResource(int menuId) {
  HMENU old = GetMenu(mHwnd);
  // SetMenu does not destroy the menu it replaces, so the old one is destroyed here.
  if (old != nullptr) DestroyMenu(old);
  SetMenu(mHwnd, LoadMenuA(GLBInstance, MAKEINTRESOURCEA(menuId)));
}

// The icon belongs to the window class, so the change reaches all windows of that class.
int zWindow::setClassIcon(const char* iconName) {
  HICON icon = LoadIconA(GLBInstance, iconName);
  SetClassLongPtrA(mHwnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  return 1;
}

// The shell knows an icon by its window and number together, so adding, changing and removing must
// all start from the same pair.
void zWindow::startTrayData(NOTIFYICONDATAW* data, DWORD size, UINT flags) const {
  std::memset(data, 0, sizeof *data);
  data->cbSize = size;
  data->hWnd = mHwnd;
  data->uID = TRAY_ICON_ID;
  data->uFlags = flags;
}

// The shell reads only the fields named in flags, so the others may stay zero. Removal passes no
// flags and thereby leaves the remembered icon name and tip in place.
int zWindow::notifyTray(DWORD action, UINT flags, const char* iconName, const WCHAR* tip) {
  NOTIFYICONDATAW data;
  startTrayData(&data, NOTIFYICONDATAW_V2_SIZE, flags);
  data.uCallbackMessage = TRAY_CB_MESSAGE;
  if (flags & NIF_ICON) {
    // The notification area shows small icons: the picture drawn for that size, not the
    // large one shrunk.
    data.hIcon = static_cast<HICON>(LoadImageA(GLBInstance, iconName, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // LR_SHARED leaves the icon to the system, so only its name is kept, to load it again later.
    copyCut(mTrayIcon, sizeof mTrayIcon, iconName);
  }
  if (flags & NIF_TIP) {
    copyCut(data.szTip, TRAY_TIP_LENGTH + 1, tip);
    copyCut(mTrayTip, TRAY_TIP_LENGTH + 1, tip);
  }
  Shell_NotifyIconW(action, &data);
  return 1;
}

int zWindow::addTrayIcon(const char* iconName, const WCHAR* tip) {
  UINT flags = NIF_MESSAGE | (tip != nullptr ? NIF_TIP : 0) | (iconName != nullptr ? NIF_ICON : 0);
  return notifyTray(NIM_ADD, flags, iconName, tip);
}

int zWindow::setTrayTip(const WCHAR* tip) { return notifyTray(NIM_MODIFY, NIF_TIP, nullptr, tip); }

int zWindow::setTrayIcon(const char* iconName) {
  return notifyTray(NIM_MODIFY, NIF_ICON, iconName, nullptr);
}

// Changes an existing icon, so addTrayIcon must have come first. The result is the shell's own
// answer.
int zWindow::showTrayBalloon(const WCHAR* title, const WCHAR* text) {
  NOTIFYICONDATAW data;
  startTrayData(&data, NOTIFYICONDATAW_V2_SIZE, NIF_INFO);
  data.dwInfoFlags = NIIF_INFO;
  data.uTimeout = 10000;
  copyCut(data.szInfoTitle, sizeof data.szInfoTitle / sizeof data.szInfoTitle[0], title);
  copyCut(data.szInfo, sizeof data.szInfo / sizeof data.szInfo[0], text);
  return Shell_NotifyIconW(NIM_MODIFY, &data) ? 1 : 0;
}

int zWindow::removeTrayIcon() { return notifyTray(NIM_DELETE, 0, nullptr, nullptr); }

// Works on copies because notifyTray writes the name and tip back into the members, and copyCut
// must not read from the buffer it is writing to.
int zWindow::restoreTrayIcon() {
  char icon[sizeof mTrayIcon];
  WCHAR tip[TRAY_TIP_LENGTH + 1];
  std::strcpy(icon, mTrayIcon);
  copyCut(tip, TRAY_TIP_LENGTH + 1, mTrayTip);
  return notifyTray(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, icon, tip);
}
