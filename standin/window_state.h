// Inside the stand-in: what a window, a menu and a device context hold, shared by the files
// that implement windows, painting, menus and the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "standin/recorder.h"

// What a control or a dialog keeps beside the window itself; freed with the window.
struct zStandinWindowState {
  virtual ~zStandinWindowState() {}
};

struct zStandinWindow {
  WNDPROC proc = nullptr;
  std::string className;
  std::vector<char> extra;
  LONG_PTR userData = 0;
  std::u16string title;  // held as UTF-16, as Windows holds every window's text
  bool unicode = false;   // its class was registered with W: text messages come as UTF-16
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false;
  bool minimized = false;
  RECT rect = {0, 0, 0, 0};
  HMENU menu = nullptr;
  HWND parent = nullptr;  // the parent of a child window, the owner of any other
  int id = 0;             // a child window's control number
  bool destroying = false;
  bool scrollBarShown = false;  // a vertical scroll bar takes its width from the client area
  std::unique_ptr<zStandinWindowState> state;
  bool invalid = false;
  // While invalid: the bounding rectangle of what was invalidated, in client coordinates,
  // unless the whole client area was.
  bool invalidWhole = true;
  RECT invalidRect = {0, 0, 0, 0};
  std::vector<standin::PaintedCell> painting;  // the paint under way
  std::vector<standin::PaintedCell> painted;   // the last one finished
};

struct zStandinMenuItem {
  std::string text;
  UINT id = 0;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  HMENU popup = nullptr;  // owned
};

struct zStandinMenu {
  std::vector<zStandinMenuItem> items;
};

struct zStandinDc {
  HWND window = nullptr;
  bool painting = false;
  HGDIOBJ font = nullptr;
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
};

namespace standin {

// The window's class, as registered.
struct WindowClassState {
  WNDPROC proc;
  int windowExtra;
  UINT style;
  HICON icon;
  bool unicode = false;
};

// Text between the A and W forms, as Windows converts it: bytes in the ANSI code page
// (GetACP), where a character the code page lacks becomes '?'; UTF-8 for what tests read.
std::u16string ansiText(const char* bytes, int length = -1);
// *lost (when given) becomes true where a character the code page lacks became '?'.
std::string ansiBytes(const std::u16string& text, bool* lost = nullptr);
std::string utf8Text(const std::u16string& text);
// The UTF-8 form of length units of text, as far as whole characters fit in size bytes;
// the number of bytes written. A lone surrogate is U+FFFD.
size_t utf8Into(const char16_t* text, size_t length, char* bytes, size_t size);
std::u16string utf8Units(const std::string& bytes);
// A W call's text: up to its NUL, or length units.
std::u16string wideText(LPCWSTR text, int length = -1);
// What a font lacks is drawn as this box.
const char16_t kMissingGlyph = 0x25A1;
// Records a text cell of a paint: the units given, and the text as shown, in UTF-8.
void recordText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& units,
                const std::string& shown);
// The installed font families, and whether the font selected into dc has a glyph for the
// character (every face has the Basic Multilingual Plane, only "Symbola" what lies beyond).
extern const char* const kFontFamilies[];
extern const int kFontFamilyCount;
bool selectedFontHas(HDC dc, uint32_t codePoint);
// The standard controls draw their texts as Windows' do, through Uniscribe and its fallback
// fonts: every character whole.
void drawControlText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text);
WindowClassState* classOf(HWND window);
std::vector<HWND>& liveWindows();
// Wakes a GetMessageA that sleeps, so that it looks again (a window became invalid).
void wakeQueue();
// The resource script the program was built with.
const char* resourceScript();

// A child window (WS_CHILD), as opposed to a top-level window that may have an owner.
bool isChild(HWND window);
// The window with the keyboard focus, null for none.
HWND& focusedWindow();
// Whether the window and every parent it has are visible.
bool isShown(HWND window);
// The child windows of a window, in the order they were made.
std::vector<HWND> childrenOf(HWND window);

// The classes the system holds from the start (dialog and standard controls), and the
// header control once the common controls are initialised.
// A class whose procedure takes text as UTF-16 is unicode.
void addSystemClasses(const std::function<void(const char* name, WNDPROC proc, int extra, bool unicode)>& add);
bool registerSystemClass(const char* name, WNDPROC proc, int extra);
void registerHeaderClass();

// The DPI of the stand-in's one screen, which every window is drawn at (96 unless a test
// set another).
UINT screenDpi();

// The system colours' brushes: the window background (white) and the 3D face colour.
HBRUSH windowBrush();
HBRUSH faceBrush();
// DefWindowProc's answer to a WM_CTLCOLOR* message: a system brush, with the device
// context's colours set to match.
LRESULT defaultControlColour(UINT message, HDC dc);

// A moment of a modal loop for the boxes and menus that the stand-in answers at once: the
// owner is disabled (message boxes and the open-file dialog; a popup menu only takes the
// input), what is already queued is dispatched, then answer() runs, the owner is enabled
// again if it was enabled before, and it repaints where the box or menu covered it.
void modalMoment(HWND owner, bool disableOwner, const std::function<void()>& answer);
// Back to no dialog handler, no open-file handler and no open-file records.
void resetDialogRecordings();
// Whether a popup menu is being tracked, which takes all user input.
bool menuTracking();
void setMenuTracking(bool tracking);

}  // namespace standin
