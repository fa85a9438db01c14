// What the stand-in shows a test of what a user would have seen on Windows: the painted text
// cells and fills, the tray icon, class icons, message boxes, sounds and beeps, the foreground
// window and the popup menus. A test may also answer message boxes and popup menus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace standin {

// What a drawing call left on the screen: a text in its cell, a filled rectangle, an
// inverted rectangle (InvertRect) or a focus rectangle (DrawFocusRect).
enum class CellKind { Text, Fill, Invert, FocusRect };
struct PaintedCell {
  bool fill;  // a filled rectangle, or a text drawn into its cell
  RECT rect;
  // The text as Windows would draw it: UTF-16 (an A call's bytes read in the ANSI code page),
  // and what is seen of it in UTF-8 for a test to compare, where a glyph the drawing lacks is
  // a box, U+25A1 (each unit of a surrogate pair through GDI; the character through Uniscribe
  // from a font without it).
  std::u16string units;
  std::string text;
  COLORREF textColour;
  COLORREF backColour;
  UINT options;
  int x;
  int y;
  CellKind kind = CellKind::Text;
};
// The cells of the window's last finished paint, in the order drawn.
const std::vector<PaintedCell>& lastPaint(HWND window);
// The cells as the user reads them: a text drawn in parts into one cell (GDI's runs and
// Uniscribe's between them) joined into the first part, in the order drawn.
std::vector<PaintedCell> joinedCells(const std::vector<PaintedCell>& cells);
// Whether the window waits to be painted again.
bool needsPaint(HWND window);

struct TrayState {
  bool present = false;
  HWND window = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  std::string icon;
  int iconSize = 0;  // the size its picture was loaded at, in pixels
  std::string tip;  // in UTF-8
  // The last balloon shown (in UTF-8) and how many were.
  std::string balloonTitle;
  std::string balloonText;
  int balloons = 0;
};
const TrayState& tray();
// How many times Shell_NotifyIconA was asked to add the icon.
int trayAdds();

std::string iconName(HICON icon);
int iconSize(HICON icon);
std::string classIconName(HWND window);

// Texts as the box shows them, in UTF-8 (an A call's bytes read in the ANSI code page).
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};
std::vector<MessageBoxRecord>& messageBoxes();
// Answers each message box while it is open; without one, a box is answered IDOK at once.
void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);

// What ShellExecuteW was asked to open (in UTF-8), in order. The system's browser is the
// test's: a handler set here gets each address on a thread of its own, soon after the call
// returned, as a browser started by Windows would; without one the address is only recorded.
std::vector<std::string> shellOpened();
void setShellOpenHandler(std::function<void(const std::string& file)> handler);

struct SoundRecord {
  bool stop;  // a null name: stop what plays
  std::string name;
  UINT flags;
};
std::vector<SoundRecord>& sounds();
std::vector<UINT>& beeps();

// How many times send was called, on every socket of the process: the writes a peer was handed.
int socketSendCalls();

struct MenuItemState {
  UINT id;
  std::string text;
  bool separator;
  bool checked;
  bool grayed;
};
std::vector<MenuItemState> menuItems(HMENU menu);

struct PopupRecord {
  int x;
  int y;
  HWND owner;
  std::vector<MenuItemState> items;
};
std::vector<PopupRecord>& popups();
// Chooses a command from each popup as it is tracked (0 dismisses it); without one, every
// popup is dismissed.
void setPopupHandler(std::function<UINT(const PopupRecord&)> handler);

// The shell restarts: the tray icon is gone and every top-level window is told with the
// registered "TaskbarCreated" message.
void restartShell();

// The machine's addresses change (a new network): every pending NotifyAddrChange request
// completes and signals its event. Returns how many were pending.
int changeNetworkAddresses();

// What was started: "shell" (ShellExecuteA: its verb, the file or URL, its parameters) or
// "process" (CreateProcessA: the program's file and the whole command line as text).
struct LaunchRecord {
  std::string how;
  std::string verb;
  std::string file;
  std::string arguments;
};
std::vector<LaunchRecord>& launches();
// The default value of a key under HKEY_LOCAL_MACHINE ("Software\\Clients\\Mail"), REG_SZ or,
// with expand, REG_EXPAND_SZ; clearMachineKeys forgets every one.
void setMachineKeyDefault(const std::string& keyPath, const std::string& value, bool expand = false);
void clearMachineKeys();

// What SHQueryUserNotificationState answers from now on (a QUNS_ value).
void setUserNotificationState(int state);

// The screen's scale changes to dpi (96 is 100 %): GetDpiForWindow and LOGPIXELSX answer it
// from now on, and every top-level window is sent WM_DPICHANGED.
void setScreenDpi(UINT dpi);

// Back to a fresh desktop (at 96 DPI): recordings, handlers (the dialog and open-file ones too), tray
// and foreground cleared.
void resetRecordings();

}  // namespace standin
