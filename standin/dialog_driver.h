// What a test may do to the stand-in's modal dialogs, as a user would on Windows: see what a
// dialog shows, type into its fields, click its buttons, pick a list row, drag a column
// divider, press Enter or Escape; and answer the open-file dialog. Each action goes to the
// dialog as the window messages Windows would send for it, and each refuses (returns false,
// doing nothing) where a user could not do it: no such control, a control of another kind,
// a disabled or hidden control, or a window that is not an open dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "standin/recorder.h"

namespace standin {

// Called each time the loop of an open modal dialog has nothing left to dispatch: the first
// time once the dialog has been initialised and shown, then after every message the loop
// handled, until the dialog ends. The handler sees the innermost open dialog (a dialog
// opened from another is the one passed while it is open). Without a handler a dialog is
// cancelled at its first idle, as Escape would.
void setDialogHandler(std::function<void(HWND dialog)> handler);

// The template number a dialog was made from; 0 for a window that is not a dialog.
int dialogTemplateId(HWND dialog);
// The dialogs open now, innermost last.
std::vector<HWND> openDialogs();

struct ControlState {
  int id;
  std::string className;  // "Button", "Edit", "Static", "ListBox", "ComboBox", "SysHeader32"
  // The window's styles as Windows holds them: the dialog manager gives a bordered control
  // a sunken client edge (WS_EX_CLIENTEDGE) instead of WS_BORDER, and a list box has
  // WS_VSCROLL only while its scroll bar shows.
  DWORD style;
  RECT units;   // position and size in dialog units, as the template gives them
  RECT pixels;  // the same in the dialog's client pixels
  // What the control shows: its text (an & still marks the underlined letter), a password
  // edit's characters as '*', an icon's name, a combo box's selected line.
  std::string text;
  bool enabled;
  bool visible;
  int check;      // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; 0 for other kinds
  HFONT font;     // what WM_SETFONT last gave it (the template's font before)
  // What the dialog procedure answered to the control's WM_CTLCOLOR* message at its last
  // paint: the brush, and the background colour it set on the device context.
  HBRUSH brush;
  COLORREF backColour;
  DWORD exStyle;
};
// The dialog's caption, its background brush and colour as the dialog procedure answered
// WM_CTLCOLORDLG, and its controls in template order.
std::string dialogCaption(HWND dialog);
HBRUSH dialogBrush(HWND dialog);
COLORREF dialogBackColour(HWND dialog);
std::vector<ControlState> dialogControls(HWND dialog);
// One control, or an id of -1 when the dialog has no such control.
ControlState dialogControl(HWND dialog, int id);

// Replaces the text of an edit control as typing would (the field takes the focus, then
// EN_CHANGE reaches the dialog); a text beyond the control's limit is cut there, as
// Windows cuts it, and a single-line field takes a pasted text up to its first line break.
bool userType(HWND dialog, int id, const std::string& text);
// A click on a button, check box or radio button (which takes the focus): auto check
// boxes toggle, auto radio buttons check themselves and clear the others of their group,
// then BN_CLICKED reaches the dialog. A group box takes no click.
bool userClick(HWND dialog, int id);
// A click on a row of a list box (scrolled into view first): the list takes the focus, the
// rows are redrawn as a list box redraws them (the focus rectangle off, ODA_SELECT, the
// focus rectangle on the clicked row), and LBN_SELCHANGE reaches the dialog at every click
// when the list notifies its parent. On a combo box: the line is chosen, CBN_SELCHANGE.
bool userSelectRow(HWND dialog, int id, int row);
// A column divider of a header control dragged with the mouse and released: HDN_BEGINTRACKA
// (the dialog may refuse the drag), HDN_TRACKA and HDN_ENDTRACKA reach the dialog, then the
// column takes the width (HDN_ITEMCHANGINGA, HDN_ITEMCHANGEDA) and NM_RELEASEDCAPTURE.
bool userDragHeaderDivider(HWND dialog, int id, int column, int width);
// Enter presses the push button that has the focus, else the default push button (IDOK
// without one); Escape sends IDCANCEL, as the dialog manager does.
bool userPressEnter(HWND dialog);
bool userPressEscape(HWND dialog);
// The caption's close button: WM_SYSCOMMAND SC_CLOSE, which the dialog manager turns into
// WM_CLOSE and then IDCANCEL unless the dialog procedure handles them.
bool userCloseCaption(HWND dialog);

// The cells the owner-drawn rows of a list box show, row by row: what the last whole
// drawing of the row (ODA_DRAWENTIRE) drew, then what selection and focus changes drew
// over it since.
std::vector<std::vector<PaintedCell>> listRowCells(HWND dialog, int id);

// The open-file dialog as GetOpenFileNameA was asked for it.
struct OpenFileRecord {
  HWND owner;
  DWORD structSize;
  std::string filter;       // the whole filter, its NULs included, up to the double NUL
  std::string initialFile;  // the file-name buffer's text when the dialog opened
  DWORD fileBufferSize;
  DWORD flags;
  DWORD filterIndex;
  bool hasTitle;
  bool hasInitialDirectory;
};
std::vector<OpenFileRecord>& openFileDialogs();
// Answers each open-file dialog while its owner is disabled: return true with the chosen
// path in *chosen, or false to cancel. A path that names no existing file counts as a
// cancel when the flags ask for an existing file or path, since no user could choose it.
// A cancel with a folder in *chosen is a user who browsed to that folder first. Without
// OFN_NOCHANGEDIR the folder browsed to (the chosen file's) becomes the current directory,
// as on Windows. Without a handler every open-file dialog is cancelled.
void setOpenFileHandler(std::function<bool(const OpenFileRecord&, std::string* chosen)> handler);

}  // namespace standin
