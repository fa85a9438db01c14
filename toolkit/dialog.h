// The modal dialog runner and its count of open dialogs.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

extern int32_t GLBDialogDepth;

// Runs dialog template templateId modally; what the dialog procedure gave to EndDialog, or
// -1 when the dialog could not be made.
LRESULT showDialog(DLGPROC dialogProc, int templateId, HWND parent, LPARAM param);
