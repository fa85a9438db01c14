// Modal dialogs, counted while they run so that the main window can tell one is open.
#include "toolkit/dialog.h"

#include "app/globals.h"

int32_t GLBDialogDepth = 0;

LRESULT showDialog(DLGPROC dialogProc, int templateId, HWND parent, LPARAM param) {
  ++GLBDialogDepth;
  LRESULT result = dialogProc == nullptr
                       ? -1
                       : DialogBoxParamA(GLBInstance, MAKEINTRESOURCEA(templateId), parent,
                                         dialogProc, param);
  --GLBDialogDepth;
  return result;
}
