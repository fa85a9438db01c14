// The error box through which a dialog refuses what the user entered.
#include "platform/globals.h"
#include "platform/winapi.h"
#include "ui/dialogs.h"

void refuse(HWND dialog, const char* text) { MessageBoxA(dialog, text, GLBProductName, MB_ICONERROR); }
