// Inside the stand-in: what a window, a menu and a device context hold, shared by the files
// that implement windows, painting, menus and the shell.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"
#include "standin/recorder.h"

struct zStandinWindow {
  WNDPROC proc = nullptr;
  std::string className;
  std::vector<char> extra;
  LONG_PTR userData = 0;
  std::string title;
  DWORD style = 0;
  bool visible = false;
  bool minimized = false;
  RECT rect = {0, 0, 0, 0};
  HMENU menu = nullptr;
  HWND parent = nullptr;
  bool invalid = false;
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
};
WindowClassState* classOf(HWND window);
std::vector<HWND>& liveWindows();
// Wakes a GetMessageA that sleeps, so that it looks again (a window became invalid).
void wakeQueue();
// The resource script the program was built with.
const char* resourceScript();

}  // namespace standin
