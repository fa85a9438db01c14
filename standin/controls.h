// Inside the stand-in: what each standard control keeps (static, edit, button, list box,
// combo box, header), for the dialog manager and the test driver to read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standin/window_state.h"

namespace standin {

// Item and column texts are held as UTF-16, as Windows' controls hold them.
struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
};

struct HeaderColumn {
  int width = 0;
  std::u16string text;
  int format = 0;
  LPARAM data = 0;
};

struct ControlData : zStandinWindowState {
  HFONT font = nullptr;
  // What the parent answered to the control's WM_CTLCOLOR* message at its last paint.
  HBRUSH brush = nullptr;
  COLORREF backColour = 0;
  // Buttons.
  int check = BST_UNCHECKED;
  bool pressed = false;
  // Edits: how many characters typing may bring.
  size_t limit = 32767;
  // List and combo boxes.
  std::vector<ListItem> items;
  int selection = -1;
  int caret = 0;  // the row with the focus rectangle while the list has the focus
  bool caretHidden = false;
  bool wantsScrollBar = false;
  int topRow = 0;
  int rowHeight = 16;
  bool focused = false;
  std::vector<std::vector<PaintedCell>> rowCells;
  // Header controls: the columns, and the divider being dragged (-1 for none) with the
  // pointer's x and the column's width where the drag began.
  std::vector<HeaderColumn> columns;
  int tracking = -1;
  int trackX = 0;
  int trackWidth = 0;
};

ControlData* controlData(HWND window);
// The kind of a button: BS_PUSHBUTTON, BS_AUTOCHECKBOX, ...
inline DWORD buttonType(HWND window) { return window->style & BS_TYPEMASK; }
// The text a control shows on the screen: a password edit's characters hidden.
std::u16string shownText(HWND control);

// What a user does to a control: types a text over an edit's whole text, clicks a row of a
// list or combo box, drags a header divider to a new column width. False where a user
// could not (a read-only edit, a row that does not exist, a header without sizing) or the
// parent refused the drag.
bool typeInto(HWND edit, const std::string& text);
bool clickRow(HWND list, int row);
bool dragHeaderDivider(HWND header, int column, int width);

// An item text message of a list or combo box that holds strings (adding, inserting and
// reading an item, its length), which an A caller sends as bytes in the ANSI code page and
// the control's procedure takes as UTF-16; sendItemTextFromAnsi converts it both ways, as
// Windows does, so that an item read through A loses what that code page lacks.
bool isItemTextMessage(HWND control, UINT message);
LRESULT sendItemTextFromAnsi(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// The standard control classes, for the system's class table.
void addControlClasses(const std::function<void(const char* name, WNDPROC proc, int extra, bool unicode)>& add);

}  // namespace standin
