// The program's dialogs: their procedures, which are exported by
// name from the program, as the window procedure is.
#pragma once

#include <cstddef>

#include "platform/winapi.h"
#include "resources/resource_ids.h"

class zMailServer;

extern "C" {
// Preferences on the zPreferences in lParam: the new-mail actions, the reminder tune and its
// period, the retry period.
INT_PTR CALLBACK DlgSetup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Mailbox Settings on the record in lParam: user name, server, password, suspension.
INT_PTR CALLBACK DlgServerSetup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Advanced Mailbox Settings on the same record: protocol, port, interval, sound.
INT_PTR CALLBACK DlgAdvanced(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Messages: the fetched headers of the record in lParam and a preview of one.
INT_PTR CALLBACK DlgViewMessages(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// About: the version and the maker's home page.
INT_PTR CALLBACK DlgAbout(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// What the open Mailbox Settings dialog edits, and whether it was suspended when it opened.
extern zMailServer* GLBEditedMailbox;
extern int GLBWasSuspended;
// The sign-in of an OAuth2 mailbox behind Mailbox Settings' "Sign in...": runs the program's
// Sign In dialog over owner for mailbox (true after its OK). Set by the controller; null
// where there is none, and the button is then disabled.
extern bool (*GLBSignInDialog)(HWND owner, zMailServer* mailbox);
// What the open Advanced dialog edits.
extern zMailServer* GLBAdvancedMailbox;
// Whether the Messages dialog previews whole texts, headers included; kept while the
// program runs.
extern int GLBShowHeaders;

// Refuses what the user entered: an error box over the dialog with text, which the user
// closes before the dialog goes on.
void refuse(HWND dialog, const char* text);

// Browse for a wave file: opens the chooser on the path the label control shows and, when
// the user picks a file, the label shows it. A path longer than maxLength characters is
// refused with a message and the label keeps its text.
void browseWaveFile(HWND dialog, int labelId, size_t maxLength);
