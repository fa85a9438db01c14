// The real tarnwell.exe set up through its own menus and dialogs, driven from this test
// process with window messages as a user's clicks and keys would send them: a first start
// without settings, a mailbox added on Dovecot, its check, its messages in the viewer, and
// the settings saved at Exit and shown again after the next start.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as platform/winapi.h has it
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/cipher.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/dovecot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/windows_program.h"
#include "platform/window_class.h"

namespace {

HWND waitForWindow(const char* className, const char* caption, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    HWND window = FindWindowA(className, caption);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(50);
  }
  return nullptr;
}

HWND waitForDialog(const char* caption) { return waitForWindow("#32770", caption); }

// The program runs in a process of its own: what it does after a dialog has gone (saving
// the settings, for one) is seen a moment later.
bool waitForFile(const std::string& path) {
  for (int waited = 0; waited < 10000; waited += 50) {
    if (fileExists(path)) return true;
    Sleep(50);
  }
  return false;
}

bool waitUntilGone(HWND window) {
  for (int waited = 0; waited < 10000; waited += 50) {
    if (!IsWindow(window)) return true;
    Sleep(50);
  }
  return false;
}

std::string itemText(HWND dialog, int id) {
  char text[2048] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A click on a button of another process's dialog, posted so that a dialog the click opens
// does not hold this process up.
void click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void screenshot(HWND window, const std::string& name) {
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_TRUE(takeScreenshot(name, &r)) << name;
}

bool exitProgram(HWND window, HANDLE process) {
  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace

TEST(ProgramDialogs, MailboxAddedThroughTheDialogsIsCheckedViewedAndKept) {
  zDovecot server(2);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  std::string home = "/tmp/tarnwell-dialogs-" + std::to_string(GetTickCount());
  std::filesystem::create_directories(testhost::localPath(home));
  std::string program = testhost::localPath(home + "/tarnwell.exe");
  std::filesystem::copy_file(std::string(TARNWELL_PROGRAM), program);
  std::string port = std::to_string(server.mPort);

  HANDLE process = startWindowsProgram(program);
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(TOOLKIT_WINDOW_CLASS, "Tarnwell");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(fileExists(testhost::localPath(home + "/Server.TW")));

  // "New Mailbox...": the account, then Advanced for the port, which is not POP3's usual one.
  PostMessageA(window, WM_COMMAND, CMD_NEW_MAILBOX, 0);
  HWND settings = waitForDialog("Mailbox Settings");
  ASSERT_NE(settings, nullptr);
  SetDlgItemTextA(settings, IDC_USER_NAME, server.mUser);
  SetDlgItemTextA(settings, IDC_SERVER, "127.0.0.1");
  SetDlgItemTextA(settings, IDC_PASSWORD, server.mPassword);
  click(settings, IDC_ADVANCED);
  HWND advanced = waitForDialog("Advanced Mailbox Settings");
  ASSERT_NE(advanced, nullptr);
  EXPECT_EQ(itemText(advanced, IDC_USER_NAME), "") << "the record takes the account only at OK";
  EXPECT_EQ(itemText(advanced, IDC_PORT), "110");
  EXPECT_EQ(IsDlgButtonChecked(advanced, IDC_POP3), static_cast<UINT>(BST_CHECKED));
  SetDlgItemTextA(advanced, IDC_PORT, port.c_str());
  click(advanced, IDOK);
  HWND question = waitForDialog("Tarnwell");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(itemText(question, 0xFFFF), "It is normal for a POP3 mailbox to use port 110.  You have chosen " +
                                            port + ".  Is this correct ?");
  PostMessageA(question, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(waitUntilGone(advanced));
  click(settings, IDOK);
  ASSERT_TRUE(waitUntilGone(settings));
  EXPECT_TRUE(waitForFile(testhost::localPath(home + "/Server.TW"))) << "saved after OK";

  // The check finds both messages and says so in its message box.
  HWND newMail = waitForWindow("#32770", "Tarnwell", 20000);
  ASSERT_NE(newMail, nullptr);
  EXPECT_EQ(itemText(newMail, 0xFFFF),
            "There are 2 new messages in your tester mailbox on the 127.0.0.1 server. There are 2 in total."
            "\n\nFrom: Sender 2 <sender2@example.org>\nSubject: Message 2");
  PostMessageA(newMail, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(waitUntilGone(newMail));
  Sleep(1500);
  screenshot(window, "program-mailbox-added");

  // "View Messages" on the row: the two fetched headers, the first one's body in the preview.
  PostMessageA(window, WM_COMMAND, CMD_VIEW_MESSAGES, 0);
  HWND viewer = waitForDialog("Messages");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(SendDlgItemMessageA(viewer, IDC_MESSAGE_LIST, LB_GETCOUNT, 0, 0), 2);
  SendDlgItemMessageA(viewer, IDC_MESSAGE_LIST, LB_SETCURSEL, 0, 0);
  PostMessageA(viewer, WM_COMMAND, MAKEWPARAM(IDC_MESSAGE_LIST, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(viewer, IDC_MESSAGE_LIST)));
  std::string preview;
  for (int waited = 0; waited < 5000 && preview.empty(); waited += 50) {
    Sleep(50);
    preview = itemText(viewer, IDC_PREVIEW);
  }
  EXPECT_EQ(preview, "Body of message 1.\r\n");
  screenshot(viewer, "program-messages");
  click(viewer, IDCANCEL);
  ASSERT_TRUE(waitUntilGone(viewer));

  ASSERT_TRUE(exitProgram(window, process));
  std::string saved = readFile(testhost::localPath(home + "/Server.TW"));
  ASSERT_GT(saved.size(), 1u);
  ASSERT_EQ(saved[0], 'e');
  std::string text = saved.substr(1);
  decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
  int16_t stored = static_cast<int16_t>(server.mPort);
  std::string expected = std::string("\nS") + server.mUser + ",127.0.0.1," +
                         std::to_string(static_cast<unsigned>(static_cast<int>(stored))) + ",,";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // The password is kept protected by the user's account, in the mailbox's extension line.
  EXPECT_NE(text.find("\nX1,password=dpapi:"), std::string::npos) << text;
  EXPECT_EQ(text.find(server.mPassword), std::string::npos) << text;

  // The next start shows the same mailbox in its dialogs.
  process = startWindowsProgram(program);
  ASSERT_NE(process, nullptr);
  window = waitForWindow(TOOLKIT_WINDOW_CLASS, "Tarnwell");
  ASSERT_NE(window, nullptr);
  PostMessageA(window, WM_COMMAND, CMD_CONFIGURE_MAILBOX, 0);
  settings = waitForDialog("Mailbox Settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(itemText(settings, IDC_USER_NAME), server.mUser);
  EXPECT_EQ(itemText(settings, IDC_SERVER), "127.0.0.1");
  EXPECT_EQ(itemText(settings, IDC_PASSWORD), server.mPassword);
  click(settings, IDC_ADVANCED);
  advanced = waitForDialog("Advanced Mailbox Settings");
  ASSERT_NE(advanced, nullptr);
  EXPECT_EQ(itemText(advanced, IDC_PORT), port);
  EXPECT_EQ(itemText(advanced, IDC_INTERVAL), "15");
  click(advanced, IDCANCEL);
  ASSERT_TRUE(waitUntilGone(advanced));
  click(settings, IDCANCEL);
  ASSERT_TRUE(waitUntilGone(settings));
  ASSERT_TRUE(exitProgram(window, process));
  testhost::startUnixCommand("rm -rf " + home);
}
