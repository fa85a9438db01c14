// Modal dialogs, counted while they run so that the main window can tell one is open; the
// control helpers, the dialogs' font and colours, and the wave-file chooser.
#include "toolkit/dialog.h"

#include <cstdio>
#include <cstring>

#include "platform/globals.h"
#include "toolkit/dpi.h"

// Runs modal dialogs and gives dialog procedures short calls for their controls. showDialog raises
// this count around the system's modal loop, so it is above zero while a dialog started there is
// open, and reaches 2 when one dialog opens another. Most helpers send one ANSI message to a
// control through sendItem; the UTF-16 setItemText sends its own wide message. The font is shared
// state: setDialogFont stores it, and applyDialogFont hands it to the controls of a dialog, which
// must exist by then.
int32_t GLBDialogDepth = 0;

namespace {

HFONT gDialogFont = nullptr;
// Kept together with the handle, since the font's pixel size suits only dialogs at this DPI.
UINT gDialogFontDpi = BASE_DPI;

// The same grey as the stock light-grey brush, so that the background behind text blends with the
// area the brush paints.
const COLORREF kDialogGrey = RGB(192, 192, 192);

// Pairs of description and pattern, each NUL-terminated, the whole ending in a second NUL.
const char kWaveFilter[] = "Wave Files (*.wav)\0*.wav\0All (*.*)\0*.*\0";

LRESULT sendItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

}  // namespace

// DialogBoxParamA returns only after the dialog has ended or could not be made, so the decrement
// is reached on both paths and nested calls unwind in order.
INT_PTR showDialog(DLGPROC dialogProc, int templateId, HWND parent, LPARAM param) {
  ++GLBDialogDepth;
  INT_PTR result = DialogBoxParamA(GLBInstance, MAKEINTRESOURCEA(static_cast<WORD>(templateId)),
                                   parent, dialogProc, param);
  --GLBDialogDepth;
  return result;
}

void setDialogFont(HFONT font, UINT dpi) {
  gDialogFont = font;
  gDialogFontDpi = dpi;
}

HFONT dialogFont() { return gDialogFont; }

BOOL enableItem(HWND dialog, int id, uint16_t enable) {
  return EnableWindow(GetDlgItem(dialog, id), enable);
}

BOOL showItem(HWND dialog, int id, uint16_t showCommand) {
  return ShowWindow(GetDlgItem(dialog, id), showCommand);
}

// WM_SETFONT gives the control the handle but not ownership, so the font must outlive its use
// there. The final 1 asks for an immediate redraw.
void setItemFont(HWND dialog, int id, HFONT font) {
  sendItem(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
}

void applyDialogFont(HWND dialog) {
  // A null WM_SETFONT would put the controls in the system font, so with no font set the
  // template's font is left alone.
  if (gDialogFont == nullptr || windowDpi(dialog) != gDialogFontDpi) return;
  for (int id = 1; id <= 9; ++id) setItemFont(dialog, id, gDialogFont);
  for (int id = 101; id <= 151; ++id) setItemFont(dialog, id, gDialogFont);
}

LRESULT setItemText(HWND dialog, int id, const char* text) {
  return sendItem(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

LRESULT setItemText(HWND dialog, int id, const WCHAR* text) {
  return SendDlgItemMessageW(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// The text is built in a local buffer, which is enough because WM_SETTEXT copies it before
// returning. The longest value, -2147483648, takes 11 characters and a NUL.
LRESULT setItemNumber(HWND dialog, int id, int32_t value) {
  char text[128];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return setItemText(dialog, id, text);
}

LRESULT getItemText(HWND dialog, int id, char* buffer) {
  return sendItem(dialog, id, WM_GETTEXT, ITEM_TEXT_SIZE, reinterpret_cast<LPARAM>(buffer));
}

BOOL checkButton(HWND dialog, int id, uint16_t state) { return CheckDlgButton(dialog, id, state); }

UINT isButtonChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id); }

void lbResetContent(HWND dialog, int id) { sendItem(dialog, id, LB_RESETCONTENT, 0, 0); }

// A sorted list box places the string by its order, so the position must be taken from the result
// and not assumed to be the end.
LRESULT lbAddString(HWND dialog, int id, const char* text) {
  return sendItem(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Index -1 appends. Unlike LB_ADDSTRING, this message does not sort, even in a list box with the
// sort style.
LRESULT lbInsertString(HWND dialog, int id, const char* text, int index) {
  return sendItem(dialog, id, LB_INSERTSTRING, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(text));
}

// Index -1 clears the selection. This message and LB_GETCURSEL are meant for single-selection list
// boxes.
void lbSetCurSel(HWND dialog, int id, int index) {
  sendItem(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

LRESULT lbGetCurSel(HWND dialog, int id) { return sendItem(dialog, id, LB_GETCURSEL, 0, 0); }

// Later entries move down by one: after entry 2 is deleted, the former entry 3 is entry 2. Delete
// several from the highest index down.
LRESULT lbDeleteString(HWND dialog, int id, int index) {
  return sendItem(dialog, id, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

LRESULT cbAddString(HWND dialog, int id, const char* text) {
  return sendItem(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

LRESULT cbInsertString(HWND dialog, int id, const char* text, int index) {
  return sendItem(dialog, id, CB_INSERTSTRING, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(text));
}

void cbSetCurSel(HWND dialog, int id, int index) {
  sendItem(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

LRESULT cbGetCurSel(HWND dialog, int id) { return sendItem(dialog, id, CB_GETCURSEL, 0, 0); }

// An index past the last column appends. text must not be null, since its length is measured here.
LRESULT insertHeaderColumn(HWND dialog, int id, int index, int width, const char* text) {
  HD_ITEMA item = {};
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  item.cxy = width;
  item.pszText = const_cast<char*>(text);
  item.cchTextMax = static_cast<int>(std::strlen(text));
  item.fmt = HDF_STRING;
  return sendItem(dialog, id, HDM_INSERTITEMA, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(&item));
}

int getHeaderColumnWidth(HWND dialog, int id, int index) {
  // Zeroed first, so that a failed query leaves the width at 0.
  HD_ITEMA item = {};
  item.mask = HDI_WIDTH;
  sendItem(dialog, id, HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return item.cxy;
}

// For these messages wParam is the control's device context, and a dialog procedure returns the
// brush itself as its result. The brush is a stock object, so nobody has to delete it. *result is
// untouched when the answer is false.
bool answerDialogColour(UINT message, WPARAM wParam, INT_PTR* result) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), kDialogGrey);
      *result = reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
      return true;
    default:
      return false;
  }
}

int chooseWaveFile(HWND owner, WCHAR* path) {
  WCHAR file[WAVE_PATH_SIZE];
  // The dialog edits a local copy, so path stays as it was unless a file is chosen. The copy stops
  // at 259 units to leave room for the zero.
  int length = 0;
  while (length < WAVE_PATH_SIZE - 1 && path[length] != 0) file[length] = path[length], ++length;
  file[length] = 0;
  // The filter's pairs and the NUL that ends them, in UTF-16.
  WCHAR filter[sizeof kWaveFilter];
  // Counted by the array's size because the text has NULs inside it; a string copy would stop
  // after the first description.
  for (size_t i = 0; i < sizeof kWaveFilter; ++i) filter[i] = static_cast<WCHAR>(kWaveFilter[i]);
  OPENFILENAMEW dialog;
  std::memset(&dialog, 0, sizeof dialog);
  // The Windows 95 layout, without the fields that later versions appended.
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  dialog.hwndOwner = owner;
  dialog.hInstance = GLBInstance;
  dialog.lpstrFilter = filter;
  // With no custom filter set, 0 selects the first pair, the wave files.
  dialog.nFilterIndex = 0;
  dialog.lpstrFile = file;
  dialog.nMaxFile = WAVE_PATH_SIZE;
  // Without OFN_NOCHANGEDIR the folder the user browsed to becomes the current directory.
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE | OFN_NOCHANGEDIR;
  if (GetOpenFileNameW(&dialog) != 1) return 0;
  // Copies the whole array of 260 units, however short the name, hence the size path must have.
  std::memcpy(path, file, sizeof file);
  return 1;
}
