// What a newcomer meets first, under Windows: the zip of the Windows package unpacked into an
// empty directory runs from there; the run command's demonstration shows new mail from its
// own server, then the message delivered to it later, and on a directory the program has
// saved it brings the demonstration mailbox back only where no mailbox is left. On the way
// it takes the guide's pictures of the new-mail box, the main window with new mail and the
// tray menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cipher.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/windows_program.h"
#include "toolkit/window.h"

namespace {

// The built program and check as Unix paths (the test gets them as Wine names them, on drive Z:).
const std::string kProgramUnix = std::string(TARNWELL_PROGRAM).substr(2);
const std::string kCheckProgramUnix = std::string(TARNWELL_CHECK_PROGRAM).substr(2);

std::string freshUnixDirectory(const char* name) {
  std::string dir = std::string("/tmp/tarnwell-") + name + "-" + std::to_string(GetTickCount());
  std::filesystem::create_directories(testhost::localPath(dir));
  return dir;
}

// Starts a Unix command whose output goes to DIR/NAME.log; DIR/NAME.rc, the path returned,
// appears holding its exit status once it has ended.
std::string startUnix(const std::string& dir, const std::string& name, const std::string& command) {
  std::string rc = dir + "/" + name + ".rc";
  // Nothing of it holds the test's own output open: CTest waits for that to close.
  testhost::startUnixCommand("exec >/dev/null 2>&1 </dev/null; (" + command + ") >" + dir + "/" + name +
                             ".log 2>&1; echo $? >" + rc + ".tmp; mv " + rc + ".tmp " + rc);
  return rc;
}

bool waitForFile(const std::string& unixPath, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (fileExists(testhost::localPath(unixPath))) return true;
    Sleep(100);
  }
  return fileExists(testhost::localPath(unixPath));
}

// Starts the run command's demonstration on program directory HOME, with the exe just built
// and a server port of the test's own; its output goes to DIR/run.log.
std::string startRunCommand(const std::string& dir, const std::string& home, uint16_t port,
                            const std::string& every = "60") {
  return startUnix(dir, "run",
                   std::string("cd ") + TARNWELL_SOURCE_DIR + " && TARNWELL_RUN_EXE=" + kProgramUnix +
                       " TARNWELL_RUN_HOME=" + home + " TARNWELL_DEMO_PORT=" + std::to_string(port) +
                       " TARNWELL_DEMO_EVERY=" + every +
                       // without sound, as in the suite's own prefix
                       " WINEDLLOVERRIDES=mscoree,mshtml,winealsa.drv,winepulse.drv= scripts/run.sh");
}

// Ends the program of the run command when a test leaves early, so that the command ends too.
struct zProgramCloser {
  ~zProgramCloser() {
    HWND window = FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr);
    if (window != nullptr) PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  }
};

std::string titleOf(HWND window) {
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  return title;
}

HWND waitForMainWindow(int timeoutMs) {
  for (int waited = 0;; waited += 50) {
    HWND window = FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr);
    if (window != nullptr || waited >= timeoutMs) return window;
    Sleep(50);
  }
}

bool waitForTitle(HWND window, const std::string& title, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (titleOf(window) == title) return true;
    Sleep(100);
  }
  return false;
}

// The open message box of the program and its text.
HWND waitForMessageBox(std::string* text, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    HWND box = FindWindowA("#32770", "Tarnwell");
    if (box != nullptr && IsWindowVisible(box)) {
      Sleep(300);  // painted before it is read and pictured
      char buffer[2048] = "";
      GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
      *text = buffer;
      return box;
    }
    Sleep(100);
  }
  return nullptr;
}

// A picture for the guide in the screenshots directory: the part of the screen a rectangle
// covers, or the whole screen.
void takePicture(const std::string& name, const RECT* part = nullptr) {
  EXPECT_TRUE(takeScreenshot(name, part)) << name;
}

void takePicture(const std::string& name, HWND window) {
  RECT part;
  GetWindowRect(window, &part);
  takePicture(name, &part);
}

}  // namespace

// The package as a Windows user gets it: unpacked into an empty directory, the exe starts
// from there with nothing added, shows its window, and on Exit writes its settings there;
// the command-line check beside it runs from there too.
TEST(Package, RunsFromAnEmptyDirectory) {
  std::string dir = freshUnixDirectory("package");
  ASSERT_TRUE(waitForFile(startUnix(dir, "package",
                                    std::string("cd ") + TARNWELL_SOURCE_DIR + " && scripts/package.sh --exe " +
                                        kProgramUnix + " --check-exe " + kCheckProgramUnix + " --out " + dir + "/out"),
                          60000));
  EXPECT_EQ(readFile(testhost::localPath(dir + "/package.rc")), "0\n")
      << readFile(testhost::localPath(dir + "/package.log"));
  std::string zip = dir + "/out/tarnwell-" TARNWELL_VERSION "-win32.zip";
  ASSERT_TRUE(fileExists(testhost::localPath(zip))) << readFile(testhost::localPath(dir + "/package.log"));

  std::string pc = dir + "/pc";
  std::filesystem::create_directories(testhost::localPath(pc));
  ASSERT_TRUE(waitForFile(startUnix(dir, "unzip", "unzip -q " + zip + " -d " + pc), 20000));
  std::vector<std::string> unpacked;
  for (const auto& entry : std::filesystem::directory_iterator(testhost::localPath(pc)))
    unpacked.push_back(entry.path().filename().string());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(unpacked, (std::vector<std::string>{"README.txt", "chimes.wav", "tarnwell-check.exe", "tarnwell.exe"}));
  // Notepad of old shows the lines only with CR LF.
  std::string readme = readFile(testhost::localPath(pc + "/README.txt"));
  EXPECT_EQ(readme.substr(0, readme.find('\n') + 1), "Tarnwell " TARNWELL_VERSION " for Windows\r\n");
  EXPECT_EQ(readme.find("\n\n"), std::string::npos) << "every line ends in CR LF";
  std::string chimes = readFile(testhost::localPath(pc + "/chimes.wav"));
  ASSERT_GT(chimes.size(), 44u);
  EXPECT_EQ(chimes.substr(0, 4), "RIFF");
  EXPECT_EQ(chimes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(chimes[20], 1) << "plain PCM";

  HANDLE check = startWindowsProgram(testhost::localPath(pc + "/tarnwell-check.exe"), "--version",
                                     testhost::localPath(pc));
  ASSERT_NE(check, nullptr) << "the check from the zip starts";
  EXPECT_EQ(WaitForSingleObject(check, 10000), WAIT_OBJECT_0);
  DWORD checkCode = 99;
  GetExitCodeProcess(check, &checkCode);
  CloseHandle(check);
  EXPECT_EQ(checkCode, 0u) << "it needs no DLL beside it";

  HANDLE process =
      startWindowsProgram(testhost::localPath(pc + "/tarnwell.exe"), "", testhost::localPath(pc));
  ASSERT_NE(process, nullptr);
  HWND window = waitForMainWindow(10000);
  ASSERT_NE(window, nullptr) << "the program from the zip shows its window";
  EXPECT_TRUE(waitForTitle(window, "Tarnwell", 10000)) << titleOf(window);
  EXPECT_TRUE(IsWindowVisible(window));
  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended);
  if (!ended) TerminateProcess(process, 1);
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  std::string settings = readFile(testhost::localPath(pc + "/Server.TW"));
  ASSERT_FALSE(settings.empty()) << "the settings are written beside the exe";
  EXPECT_EQ(settings[0], 'e');
  testhost::startUnixCommand("rm -rf " + dir);
}

// Asked for its usage, the run command prints it and exits 0 before it builds, sets up or
// starts anything: the exe it is given does not even exist.
TEST(Demo, RunCommandHelpPrintsItsUsageAndStartsNothing) {
  std::string dir = freshUnixDirectory("help");
  for (const char* help : {"--help", "-h", "--reset --help"}) {
    SCOPED_TRACE(help);
    std::string rc = startUnix(dir, "help",
                               std::string("cd ") + TARNWELL_SOURCE_DIR + " && TARNWELL_RUN_EXE=" + dir +
                                   "/none.exe TARNWELL_RUN_HOME=" + dir + "/run scripts/run.sh " + help);
    ASSERT_TRUE(waitForFile(rc, 20000));
    std::string log = readFile(testhost::localPath(dir + "/help.log"));
    EXPECT_EQ(readFile(testhost::localPath(rc)), "0\n") << log;
    EXPECT_EQ(log.rfind("Builds tarnwell.exe and runs it under Wine.\n", 0), 0u) << log;
    EXPECT_NE(log.find("scripts/run.sh --dir DIR"), std::string::npos) << log;
    EXPECT_NE(log.find("TARNWELL_DEMO_PORT"), std::string::npos) << log;
    EXPECT_FALSE(fileExists(testhost::localPath(dir + "/run"))) << "no program directory set up";
    DeleteFileA(testhost::localPath(rc).c_str());
  }
  testhost::startUnixCommand("rm -rf " + dir);
}

// The run command's demonstration, on this display and Wine prefix as on a desktop: the
// program shows the three messages of its server in its title and its message box, then
// the message the command delivers later; Exit ends the command with the program's code
// 0 and stops the server.
TEST(Demo, RunCommandShowsNewMailFromItsServer) {
  std::string dir = freshUnixDirectory("demo");
  uint16_t port = testhost::freePort();
  std::string rc = startRunCommand(dir, dir + "/run", port, "15");
  zProgramCloser closer;
  auto log = [&] { return readFile(testhost::localPath(dir + "/run.log")); };

  HWND window = waitForMainWindow(30000);
  ASSERT_NE(window, nullptr) << log();
  EXPECT_TRUE(waitForTitle(window, "3 new messages - Tarnwell", 20000)) << titleOf(window) << "\n" << log();
  std::string text;
  HWND box = waitForMessageBox(&text, 10000);
  ASSERT_NE(box, nullptr) << log();
  EXPECT_EQ(text, "There are 3 new messages in your demo mailbox on the 127.0.0.1 server. There are 3 in total.");
  takePicture("new-mail-box", box);
  takePicture("main-window-new-mail", window);
  SendMessageA(box, WM_COMMAND, IDOK, 0);

  // The fourth message, delivered by the command while the program runs.
  for (int waited = 0; waited < 30000 && log().find("Delivered message 4") == std::string::npos; waited += 200)
    Sleep(200);
  ASSERT_NE(log().find("Delivered message 4 to the demonstration mailbox."), std::string::npos) << log();
  PostMessageA(window, WM_COMMAND, CMD_CHECK_ALL, 0);
  EXPECT_TRUE(waitForTitle(window, "1 new message - Tarnwell", 20000)) << titleOf(window);
  box = waitForMessageBox(&text, 10000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text, "There is 1 new message in your demo mailbox on the 127.0.0.1 server. There are 4 in total.");
  SendMessageA(box, WM_COMMAND, IDOK, 0);

  // The tray menu, opened as a right click on the tray icon opens it.
  SetCursorPos(1000, 740);
  PostMessageA(window, TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_RBUTTONDOWN);
  HWND menu = nullptr;
  for (int waited = 0; waited < 5000 && menu == nullptr; waited += 100) {
    Sleep(100);
    menu = FindWindowA("#32768", nullptr);
    if (menu != nullptr && !IsWindowVisible(menu)) menu = nullptr;
  }
  ASSERT_NE(menu, nullptr) << "the tray menu opens";
  Sleep(300);
  // The menu and the tray below it, to the corner of the screen.
  RECT corner;
  GetWindowRect(menu, &corner);
  corner.left -= 10;
  corner.top -= 10;
  corner.right = GetSystemMetrics(SM_CXSCREEN);
  corner.bottom = GetSystemMetrics(SM_CYSCREEN);
  takePicture("tray-menu", &corner);
  PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  for (int waited = 0; waited < 5000 && IsWindowVisible(menu); waited += 100) Sleep(100);

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  ASSERT_TRUE(waitForFile(rc, 20000)) << log();
  EXPECT_EQ(readFile(testhost::localPath(rc)), "0\n") << log();
  std::string output = log();
  // The prefix the test runs in, which the command names and uses (the window was found in it).
  const char* prefix = std::getenv("WINEPREFIX");
  EXPECT_NE(output.find(std::string("Wine prefix: ") + (prefix != nullptr ? prefix : "")), std::string::npos)
      << output;
  EXPECT_NE(output.find("Set up the demonstration mailbox in " + dir + "/run/Server.TW"), std::string::npos)
      << output;
  EXPECT_NE(output.find("Tarnwell ended with exit code 0."), std::string::npos) << output;
  EXPECT_NE(output.find("Stopped the demonstration server."), std::string::npos) << output;
  testhost::Handle connection = testhost::connectLoopback(port);
  EXPECT_EQ(connection, testhost::kNoHandle) << "the demonstration server is stopped";
  if (connection != testhost::kNoHandle) testhost::closeConnection(connection);
  testhost::startUnixCommand("rm -rf " + dir);
}

// The run command on a program directory the program has already saved (enciphered): with
// no mailbox left in it, the demonstration mailbox is set up again and shows its mail; with
// a mailbox of the user's, the settings are left alone and still hold it after the run.
TEST(Demo, RunCommandRestoresAnEmptyDirectoryAndKeepsTheUsersMailboxes) {
  struct Case {
    const char* name;
    std::string mailboxes;  // the settings' mailbox lines before the program saved them
    std::string said;       // what the command says it did
    std::string title;      // the window's title once the first check is done
    std::string kept;       // a mailbox line the settings hold afterwards
  };
  const std::string own = "Sann,127.0.0.1,110,pw,0,00900,00004,49152,x,1,chimes.wav\n";
  const Case cases[] = {
      {"no mailbox", "", "Set up the demonstration mailbox in ", "3 new messages - Tarnwell", "\nSdemo,127.0.0.1,"},
      // Saved again by the program, the line gains its security field, and its password
      // goes protected into the extension line.
      {"a mailbox of the user's", own, "Left the settings in ", "Tarnwell",
       "\nSann,127.0.0.1,110,,0,00900,00004,49152,x,1,chimes.wav,None\nX1,password=dpapi:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = freshUnixDirectory("rerun");
    std::string home = dir + "/home";
    std::filesystem::create_directories(testhost::localPath(home));
    std::filesystem::copy_file(std::string(TARNWELL_PROGRAM), testhost::localPath(home + "/tarnwell.exe"));
    writeFile(testhost::localPath(home + "/Server.TW"), "# POP3 Servers V1.10\n" + c.mailboxes);
    // The program saves what it read, enciphered, as after a user's own run.
    HANDLE process = startWindowsProgram(testhost::localPath(home + "/tarnwell.exe"));
    ASSERT_NE(process, nullptr);
    HWND window = waitForMainWindow(10000);
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
    ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    CloseHandle(process);
    ASSERT_EQ(readFile(testhost::localPath(home + "/Server.TW"))[0], 'e');

    uint16_t port = testhost::freePort();
    std::string rc = startRunCommand(dir, home, port);
    zProgramCloser closer;
    auto log = [&] { return readFile(testhost::localPath(dir + "/run.log")); };
    // The window of the command's program, not the one just ended.
    window = nullptr;
    for (int waited = 0; waited < 30000 && window == nullptr; waited += 100) {
      Sleep(100);
      if (log().find("Wine prefix: ") != std::string::npos) window = waitForMainWindow(0);
    }
    ASSERT_NE(window, nullptr) << log();
    EXPECT_NE(log().find(c.said + home + "/Server.TW"), std::string::npos) << log();
    EXPECT_TRUE(waitForTitle(window, c.title, 20000)) << titleOf(window);
    std::string text;
    HWND box = c.mailboxes.empty() ? waitForMessageBox(&text, 10000) : nullptr;
    if (box != nullptr) SendMessageA(box, WM_COMMAND, IDOK, 0);
    PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
    ASSERT_TRUE(waitForFile(rc, 20000)) << log();
    EXPECT_EQ(readFile(testhost::localPath(rc)), "0\n") << log();

    std::string saved = readFile(testhost::localPath(home + "/Server.TW"));
    ASSERT_GT(saved.size(), 1u);
    std::string settings = saved.substr(1);
    decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&settings[0]), settings.size());
    settings = settings.substr(0, settings.find('\0'));
    EXPECT_NE(settings.find(c.kept), std::string::npos) << settings;
    size_t mailboxLines = 0;
    for (size_t at = settings.find("\nS"); at != std::string::npos; at = settings.find("\nS", at + 1)) ++mailboxLines;
    EXPECT_EQ(mailboxLines, 1u) << settings;
    testhost::startUnixCommand("rm -rf " + dir);
  }
}
