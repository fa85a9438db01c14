// The procedures of the program's dialogs, by role. A dialog that the program does not hold
// yet has no procedure; running it ends at once as if cancelled.
#pragma once

#include "platform/winapi.h"

enum { DIALOG_ABOUT = 1, DIALOG_PREFERENCES = 2, DIALOG_MAILBOX = 5, DIALOG_MESSAGES = 8 };

struct zDialogProcedures {
  DLGPROC about;
  DLGPROC preferences;
  DLGPROC mailbox;
  DLGPROC messages;
};

extern zDialogProcedures GLBDialogProcedures;
