// The modal dialog runner and its count of open dialogs, the one-line helpers that act on a
// dialog's controls by number, the dialogs' font and grey colouring, and the open-file
// dialog for a wave file.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

extern int32_t GLBDialogDepth;

// Runs dialog template templateId modally; what the dialog procedure gave to EndDialog, or
// -1 when the dialog could not be made. The depth count is back where it was afterwards.
INT_PTR showDialog(DLGPROC dialogProc, int templateId, HWND parent, LPARAM param);

// The font every dialog gives its controls. It is the main window's font, made at the main
// window's DPI: the main window hands it over with that DPI when it makes it (again after a
// change of DPI) and takes it back (null) before deleting it. The toolkit keeps only the
// handle, so that it needs nothing of the window above it; it neither copies nor deletes
// the font.
void setDialogFont(HFONT font, UINT dpi);
HFONT dialogFont();

// Control helpers: each acts on control id of the dialog and gives the result of the call
// or message it makes.
BOOL enableItem(HWND dialog, int id, uint16_t enable);  // the previous disabled state
BOOL showItem(HWND dialog, int id, uint16_t showCommand);  // the previous visibility
void setItemFont(HWND dialog, int id, HFONT font);
// The dialog font on every control number from 1 to 9 and from 101 to 151, when it was made
// at the dialog's DPI; a dialog at another DPI (on another monitor) keeps the font of its
// template, which the system made at the dialog's DPI as it does its dialog units.
void applyDialogFont(HWND dialog);
LRESULT setItemText(HWND dialog, int id, const char* text);
// The same with a text in UTF-16: what the user reads of mail.
LRESULT setItemText(HWND dialog, int id, const WCHAR* text);
LRESULT setItemNumber(HWND dialog, int id, int32_t value);
// Copies at most ITEM_TEXT_SIZE - 1 characters and a NUL: buffer must hold ITEM_TEXT_SIZE
// bytes.
enum { ITEM_TEXT_SIZE = 2048 };
LRESULT getItemText(HWND dialog, int id, char* buffer);
BOOL checkButton(HWND dialog, int id, uint16_t state);
UINT isButtonChecked(HWND dialog, int id);
void lbResetContent(HWND dialog, int id);
LRESULT lbAddString(HWND dialog, int id, const char* text);
LRESULT lbInsertString(HWND dialog, int id, const char* text, int index);
void lbSetCurSel(HWND dialog, int id, int index);
LRESULT lbGetCurSel(HWND dialog, int id);  // LB_ERR when nothing is selected
LRESULT lbDeleteString(HWND dialog, int id, int index);
LRESULT cbAddString(HWND dialog, int id, const char* text);
LRESULT cbInsertString(HWND dialog, int id, const char* text, int index);
void cbSetCurSel(HWND dialog, int id, int index);
LRESULT cbGetCurSel(HWND dialog, int id);  // CB_ERR when nothing is selected
// A left-aligned text column of the given width in pixels; its index, or -1.
LRESULT insertHeaderColumn(HWND dialog, int id, int index, int width, const char* text);
// The column's current width in pixels (0 when there is no such column).
int getHeaderColumnWidth(HWND dialog, int id, int index);

// Answers a control-colour message (WM_CTLCOLORDLG and the others) with the dialogs' grey:
// background 192,192,192 on the device context and the stock light-grey brush, which is
// stored in *result. False for every other message.
bool answerDialogColour(UINT message, WPARAM wParam, INT_PTR* result);

// The common open-file dialog for a wave file, in UTF-16 (a name outside the ANSI code page
// is given whole), starting from path (at most its first 259 units). 1 when the user chose a
// file, whose full path is then in path (which must hold 260 units); 0 when the user
// cancelled or the dialog failed, path unchanged.
enum { WAVE_PATH_SIZE = 260 };
int chooseWaveFile(HWND owner, WCHAR* path);
