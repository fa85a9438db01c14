// The About box: the version and the maker's home page and contact address.
#include "ui/about_dialog.h"

#include <cstdio>

#include "platform/globals.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

// Unpacks a version number into text and runs the dialog procedure that displays it. Bits 16 to 23
// give the major number, bits 8 to 15 the minor and the low byte the letter, so 0x00020A03 becomes
// V2.10c.
void formatVersion(uint32_t version, char* text, size_t size) {
  unsigned letter = version & 0xFF;
  std::snprintf(text, size, "V%d.%02d%c", static_cast<int>((version >> 16) & 0xFF),
                static_cast<int>((version >> 8) & 0xFF),
                letter != 0 ? static_cast<char>(letter + 96) : ' ');
}

INT_PTR CALLBACK DlgAbout(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  INT_PTR brush = 0;
  // Colour messages come first because their answer is a brush, which has to be the procedure's
  // own return value.
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG: {
      applyDialogFont(dialog);
      char version[128];
      formatVersion(GLBVersion, version, sizeof version);
      setItemText(dialog, IDC_VERSION, version);
      setItemText(dialog, IDC_HOME_PAGE, GLBHomePage);
      setItemText(dialog, IDC_CONTACT_ADDRESS, GLBContactAddress);
      // TRUE leaves the initial focus to the dialog manager.
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_ABOUT_OK) EndDialog(dialog, 1);
      return TRUE;
    default:
      return FALSE;
  }
}
