// Names and numbers shared by the resource script and the program: the icons, menus,
// commands, the accelerator table, the dialog templates and their controls. Plain #defines,
// since the resource compiler reads this file too.
#pragma once

// The icons: the tray's and the window's, each in the idle look and the new-mail look, and
// the tray's look for a mailbox that needs the user; each drawn at 16 to 48 pixels
// (scripts/make_icons.py).
#define ICON_TRAY_IDLE "TW161"
#define ICON_TRAY_NEW_MAIL "TW162"
#define ICON_TRAY_ATTENTION "TW163"
#define ICON_WINDOW_IDLE "TW321"
#define ICON_WINDOW_NEW_MAIL "TW322"

#define MENU_BAR 1
#define MENU_POPUPS 2
#define ACCELERATOR_TABLE 1

#define POPUP_MAILBOX 0
#define POPUP_WINDOW 1
#define POPUP_TRAY 2

#define CMD_EXIT 1001
#define CMD_ABOUT 1002
#define CMD_EXIT_KEY 1003
#define CMD_PREFERENCES 1004
#define CMD_CHECK_ALL 1006
#define CMD_SUSPEND_THIS 1007
#define CMD_NEW_MAILBOX 1008
#define CMD_DELETE_MAILBOX 1009
#define CMD_CHECK_THIS 1010
#define CMD_SUSPEND_ALL 1012
#define CMD_CONFIGURE_MAILBOX 1013
#define CMD_ACKNOWLEDGE_THIS 1014
#define CMD_HIDE 1015
#define CMD_ACKNOWLEDGE_ALL 1017
#define CMD_VIEW_MESSAGES 1019
#define CMD_OPEN_MAIL_PROGRAM 1020

// Dialog templates.
#define DIALOG_ABOUT 1
#define DIALOG_PREFERENCES 2
#define DIALOG_ADVANCED 4
#define DIALOG_MAILBOX 5
#define DIALOG_MESSAGES 8
#define DIALOG_SIGN_IN 9
#define DIALOG_DEVICE_CODE 10

// Mailbox Settings; the Advanced dialog shows the account in statics of the same numbers.
#define IDC_USER_NAME 104
#define IDC_SERVER 106
#define IDC_PASSWORD 116
#define IDC_SUSPEND 120
#define IDC_ADVANCED 119
// How the mailbox signs in, and the sign-in of an OAuth2 mailbox.
#define IDC_SIGN_IN_PASSWORD 101
#define IDC_SIGN_IN_OAUTH2 102
#define IDC_SIGN_IN 103
// The certificate the last check refused, and the choice to pin exactly it.
#define IDC_REFUSED_CERT 132
#define IDC_TRUST_CERT 137

// Sign In (an OAuth2 mailbox's provider, client and endpoints, and the two ways to sign in);
// its numbers are its own, the other dialogs' controls are not in it.
#define IDC_PROFILE_MICROSOFT 104
#define IDC_PROFILE_GOOGLE 105
#define IDC_PROFILE_OTHER 106
// Microsoft's tenants in their stored order: consumers, organizations, common.
#define IDC_TENANT_CONSUMERS 107
#define IDC_TENANT_ORGANIZATIONS 108
#define IDC_TENANT_COMMON 109
#define IDC_CLIENT_ID 110
#define IDC_CLIENT_SECRET 111
#define IDC_AUTHORIZE_URL 112
#define IDC_TOKEN_URL 113
#define IDC_SCOPE 114
#define IDC_SIGN_IN_BROWSER 115
#define IDC_SIGN_IN_CODE 116
#define IDC_SIGN_IN_STATUS 117
// Sign In with a Code: the address to open, the code to enter there, and the wait.
#define IDC_VERIFICATION_URI 104
#define IDC_USER_CODE 105
#define IDC_DEVICE_STATUS 106

// Advanced Mailbox Settings.
#define IDC_PORT 108
#define IDC_POP2 110
#define IDC_POP3 111
#define IDC_IMAP 127
#define IDC_INTERVAL 117
// The security modes in their stored order: none, STLS, TLS.
#define IDC_SECURITY_NONE 112
#define IDC_SECURITY_STLS 113
#define IDC_SECURITY_TLS 114
// The pinned SHA-256 fingerprint of the server's certificate.
#define IDC_CERT_PIN 118
// What "Open Mail Program" opens, and its label.
#define IDC_OPEN_WITH 142
#define IDC_OPEN_WITH_LABEL 143
// An IMAP mailbox's folder, its label, and whether only unread messages are announced.
#define IDC_FOLDER 149
#define IDC_FOLDER_LABEL 150
#define IDC_UNREAD_ONLY 151

// The wave-file label and its Browse button, in Preferences and in Advanced.
#define IDC_WAVE_FILE 134
#define IDC_BROWSE 135

// Preferences: the new-mail actions, the reminder and the retry period.
#define IDC_SHOW_MESSAGE_BOX 124
#define IDC_SET_TITLE 126
#define IDC_TO_FOREGROUND 121
#define IDC_SOUND 122
#define IDC_UPDATE_TRAY_TIP 123
#define IDC_ONLY_IF_CONNECTED 144
#define IDC_PLAY_REMINDER 136
#define IDC_REMINDER_PERIOD 133
#define IDC_RETRY_PERIOD 128
// The quiet hours: the switch, its two times of day and the label between them.
#define IDC_QUIET_HOURS 130
#define IDC_QUIET_FROM 131
#define IDC_QUIET_TO 138
#define IDC_QUIET_TO_LABEL 140
// The shortcut in the Startup folder.
#define IDC_START_AT_SIGN_IN 141

// Messages: the column header, the owner-drawn rows, the preview and its switch.
#define IDC_HEADER 145
#define IDC_MESSAGE_LIST 146
#define IDC_PREVIEW 139
#define IDC_SHOW_HEADERS 147

// About: the home-page address, the contact address, the version text and its OK button.
#define IDC_HOME_PAGE 115
#define IDC_CONTACT_ADDRESS 148
#define IDC_VERSION 129
#define IDC_ABOUT_OK 135
