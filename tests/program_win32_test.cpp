// The real tarnwell.exe under Windows: it starts with its window and title, a second
// instance ends at once with 0 while the first runs on, and Exit ends it cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

const char kProgram[] = TARNWELL_PROGRAM;

HANDLE start(const std::string& arguments = "") {
  std::string line = std::string("\"") + kProgram + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

HWND waitForWindow(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    HWND window = FindWindowA("KvexWOcWndPr@c0!", "Tarnwell");
    if (window != nullptr) return window;
    Sleep(50);
  }
  return nullptr;
}

}  // namespace

TEST(Program, StartsOnceAndExitsThroughItsExitCommand) {
  HANDLE first = start();
  ASSERT_NE(first, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  char title[64] = "";
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Tarnwell");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetMenu(window), nullptr);
  // A picture of the window as a user first sees it: the title and the hint to add a mailbox.
  Sleep(500);
  std::string shot = TARNWELL_SCREENSHOT;
  std::string partial = shot.substr(0, shot.rfind('.')) + ".partial.png";
  testhost::startUnixCommand("mkdir -p " + shot.substr(0, shot.rfind('/')) + " && import -window root " +
                             partial + " && mv " + partial + " " + shot);
  for (int waited = 0; waited < 10000 && !fileExists(testhost::localPath(shot)); waited += 100) Sleep(100);
  EXPECT_TRUE(fileExists(testhost::localPath(shot)));

  HANDLE second = start();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
  DWORD secondCode = 99;
  GetExitCodeProcess(second, &secondCode);
  CloseHandle(second);
  EXPECT_EQ(secondCode, 0u);
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first runs on";

  PostMessageA(window, WM_COMMAND, 1001, 0);
  ASSERT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
  DWORD firstCode = 99;
  GetExitCodeProcess(first, &firstCode);
  CloseHandle(first);
  EXPECT_EQ(firstCode, 0u);
  EXPECT_EQ(FindWindowA("KvexWOcWndPr@c0!", "Tarnwell"), nullptr);
}
