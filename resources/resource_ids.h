// Numbers shared by the resource script and the program: menus, commands, the accelerator
// table. Plain #defines, since the resource compiler reads this file too.
#pragma once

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
