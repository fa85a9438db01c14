// Opening a mailbox's mail program ("Open Mail Program", a click on the new-mail balloon):
// what the user typed in the mailbox's Advanced dialog, else the mail program the system has
// registered, else whatever the shell opens for "mailto:". Only the user's text and the
// system's registration reach the command line, never a byte from a server.
#pragma once

#include "platform/winapi.h"

// openWith is a URL (webmail, "mailto:...": opened by the shell) or a program's command line
// (started as typed); null or empty for the system's mail program. True when something was
// started.
bool openMailProgram(HWND owner, const char* openWith);
