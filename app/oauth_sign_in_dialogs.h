// The Sign In dialog (an OAuth2 mailbox's provider, client and endpoints, and the two ways
// to sign in) and the Sign In with a Code dialog, which shows the device code and its
// address while the flow polls; reached from Mailbox Settings' "Sign in..." through
// GLBSignInDialog (ui/dialogs.h), which the controller sets.
#pragma once

#include "core/oauth_profiles.h"
#include "platform/winapi.h"

class zMailServer;
struct zOAuthSettings;

extern "C" {
// Sign In on the record in lParam; ends 1 after OK (the settings kept), 0 after Cancel.
INT_PTR CALLBACK DlgSignIn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Sign In with a Code on the zDeviceCodeResponse in lParam; ended by the sign-in's end or
// Cancel.
INT_PTR CALLBACK DlgDeviceCode(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// Runs Sign In over owner for mailbox: what GLBSignInDialog is set to.
bool runSignInDialog(HWND owner, zMailServer* mailbox);

// The endpoints a sign-in from the dialog goes to: oauthEndpoints, unless a test puts a
// lookup of its own here (its own server in place of a provider's).
extern bool (*GLBOAuthEndpointsLookup)(const zOAuthSettings& settings, zOAuthEndpoints* endpoints);
