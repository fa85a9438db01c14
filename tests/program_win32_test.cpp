// The real tarnwell.exe under Windows: it starts with its window and title, a second
// instance ends at once with 0 while the first runs on, and Exit ends it cleanly; with a
// mailbox in its settings it checks it and saves the settings enciphered; every way of
// closing it from outside saves the same settings and takes its tray icon away; told of a
// resume, it checks its mailbox again within seconds; copied into a folder whose name the
// ANSI code page cannot spell, it works there all the same.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as platform/winapi.h has it
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/cipher.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/dovecot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/windows_program.h"

namespace {

const char kProgram[] = TARNWELL_PROGRAM;

// The class name is written out here, as another program that looks for Tarnwell's window
// writes it: this suite is where the fixed name is held against the running program.
HWND waitForWindow(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    HWND window = FindWindowA("KvexWOcWndPr@c0!", "Tarnwell");
    if (window != nullptr) return window;
    Sleep(50);
  }
  return nullptr;
}

// Whether the shell holds a tray icon of the window (a NIM_MODIFY of it is accepted).
bool trayIconShown(HWND window) {
  NOTIFYICONDATAA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  std::strcpy(data.szTip, "Tarnwell");
  return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

// How many times part occurs in text (a trace's lines of one kind).
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string decipheredText(const std::string& bytes) {
  if (bytes.size() < 2 || bytes[0] != 'e') return bytes;
  std::string text = bytes.substr(1);
  decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
  return text.substr(0, text.find('\0'));
}

}  // namespace

TEST(Program, StartsOnceAndExitsThroughItsExitCommand) {
  HANDLE first = startWindowsProgram(kProgram);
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
  EXPECT_TRUE(takeScreenshot("main-window-empty"));

  HANDLE second = startWindowsProgram(kProgram);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
  DWORD secondCode = 99;
  GetExitCodeProcess(second, &secondCode);
  CloseHandle(second);
  EXPECT_EQ(secondCode, 0u);
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first runs on";

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  ASSERT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
  DWORD firstCode = 99;
  GetExitCodeProcess(first, &firstCode);
  CloseHandle(first);
  EXPECT_EQ(firstCode, 0u);
  EXPECT_EQ(FindWindowA("KvexWOcWndPr@c0!", "Tarnwell"), nullptr);
}

// The real program with a mailbox on Dovecot, as a user would run it: it reads the plain
// settings it is given, finds the messages, traces the conversation with the password
// masked, and on Exit rewrites its settings enciphered.
TEST(Program, ChecksItsMailboxAndSavesItsSettingsEnciphered) {
  zDovecot server(3);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  std::string home = "/tmp/tarnwell-program-" + std::to_string(GetTickCount());
  std::filesystem::create_directories(testhost::localPath(home));
  std::string program = testhost::localPath(home + "/tarnwell.exe");
  std::filesystem::copy_file(std::string(kProgram), program);
  std::string mailboxLine = std::string("S") + server.mUser + ",127.0.0.1," + std::to_string(server.mPort) +
                            "," + server.mPassword + ",0,00900,00000,16384,x,1,chimes.wav";
  writeFile(testhost::localPath(home + "/Server.TW"),
            "# POP3 Servers V1.10\nB15360 0000000060\nI2\n" + mailboxLine + "\n");

  HANDLE process = startWindowsProgram(program, "-dGfCpL");
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  std::string cache = testhost::localPath(home + "/uidl0001.tw");
  char title[64] = "";
  for (int waited = 0; waited < 20000; waited += 100) {
    GetWindowTextA(window, title, sizeof title);
    if (fileExists(cache) && std::string(title) == "3 new messages - Tarnwell") break;
    Sleep(100);
  }
  EXPECT_STREQ(title, "3 new messages - Tarnwell");
  std::string listing = readFile(cache);
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4);
  std::string trace = readFile(testhost::localPath(home + "/twtrace.log"));
  EXPECT_NE(trace.find(">>AUTH PLAIN ****\r\n"), std::string::npos);
  EXPECT_EQ(trace.find(server.mPassword), std::string::npos);

  // A picture of the window with its mailbox row and the unread block.
  Sleep(1500);
  takeScreenshot("main-window-mailbox");

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  std::string saved = readFile(testhost::localPath(home + "/Server.TW"));
  ASSERT_GT(saved.size(), 1u);
  EXPECT_EQ(saved[0], 'e');
  EXPECT_EQ(saved.size() % 8, 1u);
  std::string text = saved.substr(1);
  decryptBuffer(GLBConfigKey, reinterpret_cast<uint8_t*>(&text[0]), text.size());
  // The same mailbox, now with its message count and the address it looked up (which is
  // never used when read); a port above 32767 is kept in its 16 bits, printed sign-extended.
  // Its password is kept protected by the user's account in its extension line.
  int16_t port = static_cast<int16_t>(server.mPort);
  std::string expected = std::string("\nS") + server.mUser + ",127.0.0.1," +
                         std::to_string(static_cast<unsigned>(static_cast<int>(port))) +
                         ",,16777343,00900,00003,16384,x,1,chimes.wav,None\nX1,password=dpapi:";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.find(server.mPassword), std::string::npos) << text;
  testhost::startUnixCommand("rm -rf " + home);
}

namespace {

// A copy of the program in a directory of its own under /tmp (named from prefix), with one
// mailbox on the server, signing in with password, in plain settings; the directory's Unix
// path, for the caller to remove.
std::string programHomeWithMailbox(const std::string& prefix, const zDovecot& server, const std::string& password) {
  std::string home = "/tmp/" + prefix + std::to_string(GetTickCount());
  std::filesystem::create_directories(testhost::localPath(home));
  std::filesystem::copy_file(std::string(kProgram), testhost::localPath(home + "/tarnwell.exe"));
  writeFile(testhost::localPath(home + "/Server.TW"),
            "# POP3 Servers V1.10\nB15360 0000000060\nI2\nS" + std::string(server.mUser) + ",127.0.0.1," +
                std::to_string(server.mPort) + "," + password + ",0,00900,00000,16384,x,1,chimes.wav\n");
  return home;
}

}  // namespace

// The real program told of a resume, as Windows tells it after sleep: its mailbox, checked at
// start and not due for 15 minutes, is checked again within seconds.
TEST(Program, ChecksItsMailboxWithinSecondsOfAResume) {
  zDovecot server(1);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  std::string home = programHomeWithMailbox("tarnwell-resume-", server, server.mPassword);
  std::string program = testhost::localPath(home + "/tarnwell.exe");
  std::string trace = testhost::localPath(home + "/twtrace.log");
  auto logins = [&] { return occurrences(readFile(trace), ">>AUTH PLAIN"); };
  auto waitForLogins = [&](size_t count, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && logins() < count; waited += 100) Sleep(100);
    return logins();
  };

  HANDLE process = startWindowsProgram(program, "-dGfCpL");
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(waitForLogins(1, 20000), 1u) << "the check at start";
  Sleep(1500);
  ASSERT_EQ(logins(), 1u) << "nothing more is due";

  DWORD_PTR answer = 0;
  DWORD sentAt = GetTickCount();
  EXPECT_NE(SendMessageTimeoutA(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
  EXPECT_EQ(waitForLogins(2, 10000), 2u) << "checked again after the resume";
  EXPECT_LT(GetTickCount() - sentAt, 6000u) << "within seconds";

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  testhost::startUnixCommand("rm -rf " + home);
}

namespace {

// Where the task bar shows the attention icon's orange dot: the first such pixel of the
// screen's bottom band, or {-1, -1} when none is there.
POINT orangeInTaskBar() {
  const int width = GetSystemMetrics(SM_CXSCREEN), band = 48;
  const int top = GetSystemMetrics(SM_CYSCREEN) - band;
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, band);
  HGDIOBJ old = SelectObject(copy, picture);
  BitBlt(copy, 0, 0, width, band, screen, 0, top, SRCCOPY);
  SelectObject(copy, old);
  BITMAPINFO format = topDownPixels(width, band);
  std::vector<DWORD> pixels(static_cast<size_t>(width) * band);
  GetDIBits(copy, picture, 0, band, pixels.data(), &format, DIB_RGB_COLORS);
  DeleteObject(picture);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  for (int y = 0; y < band; ++y) {
    for (int x = 0; x < width; ++x) {
      DWORD pixel = pixels[static_cast<size_t>(y) * width + x];
      int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
      if (red > 200 && green > 90 && green < 160 && blue < 50) return POINT{x, top + y};
    }
  }
  return POINT{-1, -1};
}

}  // namespace

// The real program with a wrong password: the server refuses it, the mailbox is suspended,
// and the task bar shows the attention icon, whose tip names the mailbox and why.
TEST(Program, ARefusedPasswordShowsTheAttentionIconInTheTaskBar) {
  zDovecot server(1);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  std::string home = programHomeWithMailbox("tarnwell-attention-", server, "not-the-password");
  std::string program = testhost::localPath(home + "/tarnwell.exe");
  EXPECT_EQ(orangeInTaskBar().x, -1) << "no attention icon before the program runs";

  HANDLE process = startWindowsProgram(program, "-dGfCpL");
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  std::string trace = testhost::localPath(home + "/twtrace.log");
  for (int waited = 0; waited < 20000 && readFile(trace).find("<<-ERR") == std::string::npos; waited += 100) Sleep(100);
  ASSERT_NE(readFile(trace).find("<<-ERR"), std::string::npos) << "the server refused the password";
  POINT dot = {-1, -1};
  for (int waited = 0; waited < 5000 && dot.x < 0; waited += 200) {
    Sleep(200);
    dot = orangeInTaskBar();
  }
  EXPECT_GE(dot.x, 0) << "the attention icon is in the task bar";
  // The tip comes up under the pointer resting on the icon.
  if (dot.x >= 0) {
    SetCursorPos(dot.x - 4, dot.y + 4);
    Sleep(1500);
  }
  EXPECT_TRUE(takeScreenshot("tray-attention"));

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  testhost::startUnixCommand("rm -rf " + home);
}

// Closing the real program from another process, in each way Windows closes a program: the
// settings saved are the same whole settings Exit saves (the window's place among them),
// and the tray icon is gone once the program has ended.
namespace {

// Dovecot serving IMAP with a folder of messages.
std::unique_ptr<zDovecot> imapServer(int messages) {
  zDovecotSetup setup;
  setup.messages = messages;
  setup.imap = true;
  return std::make_unique<zDovecot>(setup);
}

// A copy of the program in a directory of its own under /tmp (named from prefix), with the
// server's IMAP mailbox in plain settings and the new-mail actions of the B line; the
// directory's Unix path, for the caller to remove.
std::string programHomeWithImapMailbox(const std::string& prefix, const zDovecot& server, const char* actions) {
  std::string home = "/tmp/" + prefix + std::to_string(GetTickCount());
  std::filesystem::create_directories(testhost::localPath(home));
  std::filesystem::copy_file(std::string(kProgram), testhost::localPath(home + "/tarnwell.exe"));
  writeFile(testhost::localPath(home + "/Server.TW"),
            "# POP3 Servers V1.10\nB" + std::string(actions) + " 0000000060\nI2\nS" + server.mUser + ",127.0.0.1," +
                std::to_string(server.mImapPort) + "," + server.mPassword +
                ",0,00900,00000,00000,x,1,chimes.wav\nX1,protocol=IMAP\n");
  return home;
}

}  // namespace

// The real program with an IMAP mailbox on Dovecot: the settings' protocol key makes it an
// IMAP check, whose state goes to the mailbox's own file.
TEST(Program, ChecksAnImapMailbox) {
  std::unique_ptr<zDovecot> server = imapServer(3);
  ASSERT_TRUE(server->mRunning) << server->mFailure;
  std::string home = programHomeWithImapMailbox("tarnwell-imap-", *server, "15360");
  std::string program = testhost::localPath(home + "/tarnwell.exe");

  HANDLE process = startWindowsProgram(program, "-dGfCpL");
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  std::string state = testhost::localPath(home + "/imap0001.tw");
  char title[64] = "";
  for (int waited = 0; waited < 20000; waited += 100) {
    GetWindowTextA(window, title, sizeof title);
    if (fileExists(state) && std::string(title) == "3 new messages - Tarnwell") break;
    Sleep(100);
  }
  EXPECT_STREQ(title, "3 new messages - Tarnwell");
  EXPECT_EQ(readFile(state).substr(readFile(state).find(' ')), " 1:3\r\n");
  std::string trace = readFile(testhost::localPath(home + "/twtrace.log"));
  EXPECT_NE(trace.find(">>a2 AUTHENTICATE PLAIN ****\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(">>a3 EXAMINE \"INBOX\"\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(server->mPassword), std::string::npos);
  Sleep(1500);
  takeScreenshot("main-window-imap-mailbox");

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  EXPECT_NE(decipheredText(readFile(testhost::localPath(home + "/Server.TW"))).find("\nX1,protocol=IMAP,password=dpapi:"),
            std::string::npos);
}

// The real program idling on an IMAP mailbox: a message delivered into the Maildir during the
// IDLE is announced, in the title and the new-mail box, with no check asked for, and the
// session idles again ("Waiting for new mail" on the row). The time from the delivery to the
// title is recorded; the limits only end a test that waits in vain.
TEST(Program, AnnouncesAnImapMessageDeliveredWhileIdling) {
  std::unique_ptr<zDovecot> server = imapServer(1);
  ASSERT_TRUE(server->mRunning) << server->mFailure;
  std::string home = programHomeWithImapMailbox("tarnwell-imap-idle-", *server, "31744");
  // A window wide enough for the row's whole status, above where the new-mail box opens.
  std::string settings = testhost::localPath(home + "/Server.TW");
  writeFile(settings, readFile(settings) + "W0000000100 0000000040 0000000720 0000000160\n");
  std::string trace = testhost::localPath(home + "/twtrace.log");
  // Dovecot's answer to each IDLE the program sent.
  auto idles = [&] { return occurrences(readFile(trace), "<<+ idling"); };
  auto waitUntil = [](const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !done(); waited += 10) Sleep(10);
    return done();
  };
  auto title = [](HWND window) {
    char text[64] = "";
    GetWindowTextA(window, text, sizeof text);
    return std::string(text);
  };
  auto newMailBox = [] {
    HWND box = FindWindowA("#32770", "Tarnwell");
    return box != nullptr && IsWindowVisible(box) ? box : nullptr;
  };
  auto boxText = [](HWND box) {
    char text[2048] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return std::string(text);
  };

  HANDLE process = startWindowsProgram(testhost::localPath(home + "/tarnwell.exe"), "-dGfCpL");
  ASSERT_NE(process, nullptr);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitUntil([&] { return newMailBox() != nullptr; }, 20000)) << title(window);
  EXPECT_EQ(title(window), "1 new message - Tarnwell");
  SendMessageA(newMailBox(), WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(waitUntil([&] { return idles() == 1; }, 20000)) << readFile(trace);
  ASSERT_TRUE(waitUntil([&] { return title(window) == "Tarnwell"; }, 5000)) << title(window);

  DWORD delivering = GetTickCount();
  ASSERT_TRUE(server->deliver(1)) << server->mFailure;
  DWORD delivered = GetTickCount();
  ASSERT_TRUE(waitUntil([&] { return title(window) == "1 new message - Tarnwell"; }, 20000)) << title(window);
  DWORD announced = GetTickCount();
  // From the start of the delivery command, whose own run through Wine is counted with it.
  RecordProperty("announced_after_ms", static_cast<int>(announced - delivering));
  RecordProperty("delivery_command_ms", static_cast<int>(delivered - delivering));
  ASSERT_TRUE(waitUntil([&] { return newMailBox() != nullptr; }, 10000));
  HWND box = newMailBox();
  Sleep(300);  // painted before it is read and pictured
  EXPECT_NE(boxText(box).find("From: Sender 2 <sender2@example.org>\nSubject: Message 2"), std::string::npos)
      << boxText(box);
  EXPECT_TRUE(waitUntil([&] { return idles() == 2; }, 10000)) << "idling again after the fetch\n" << readFile(trace);
  Sleep(1200);  // the row's status repainted
  RECT part;
  GetWindowRect(window, &part);
  EXPECT_TRUE(takeScreenshot("main-window-imap-idle", &part));
  GetWindowRect(box, &part);
  EXPECT_TRUE(takeScreenshot("new-mail-box-imap-idle", &part));
  SendMessageA(box, WM_COMMAND, IDOK, 0);

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  testhost::startUnixCommand("rm -rf " + home);
}

TEST(Program, EveryWayOfClosingSavesAndRemovesTheTrayIcon) {
  struct Way {
    const char* name;
    std::function<void(HWND)> close;
  };
  const Way ways[] = {
      {"Exit", [](HWND w) { PostMessageA(w, WM_COMMAND, CMD_EXIT, 0); }},
      {"WM_CLOSE", [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }},
      // F4 with Alt held, as the keyboard sends it: repeat count 1, scan code 0x3E, context bit.
      {"Alt+F4", [](HWND w) { PostMessageA(w, WM_SYSKEYDOWN, VK_F4, 0x203E0001); }},
      {"end of the session",
       [](HWND w) {
         DWORD_PTR agreed = 0;
         EXPECT_NE(SendMessageTimeoutA(w, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &agreed), 0);
         EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
         DWORD_PTR ignored = 0;
         SendMessageTimeoutA(w, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
       }},
  };
  const std::string mailboxes =
      "Sann,127.0.0.1,110,pw,0,00900,00004,49152,x,1,chimes.wav\n"
      "Sbob,127.0.0.1,995,pw,0,00600,00000,49152,x,2,ding.wav\n";
  // Lines without a security mode come back with the one they were read with: TLS on 995;
  // each password goes protected into the mailbox's extension line.
  const std::string savedMailboxes[] = {
      "Sann,127.0.0.1,110,,0,00900,00004,49152,x,1,chimes.wav,None\nX1,password=dpapi:",
      "Sbob,127.0.0.1,995,,0,00600,00000,49152,x,2,ding.wav,TLS\nX2,password=dpapi:"};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::string home = "/tmp/tarnwell-closing-" + std::to_string(GetTickCount());
    std::filesystem::create_directories(testhost::localPath(home));
    std::string program = testhost::localPath(home + "/tarnwell.exe");
    std::filesystem::copy_file(std::string(kProgram), program);
    std::string settings = testhost::localPath(home + "/Server.TW");
    // Suspended mailboxes: nothing is checked while the test runs.
    writeFile(settings, "# POP3 Servers V1.10\nB23552 0000000077\nI3\n" + mailboxes);

    HANDLE process = startWindowsProgram(program);
    ASSERT_NE(process, nullptr);
    HWND window = waitForWindow(10000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 300, 220, 500, 160, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_TRUE(trayIconShown(window));

    way.close(window);
    bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the program ends";
    if (!ended) TerminateProcess(process, 1);
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(trayIconShown(window)) << "the tray icon is gone";

    std::string text = decipheredText(readFile(settings));
    EXPECT_NE(text.find("\nB23552 0000000077\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nI3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nW0000000300 0000000220 0000000500 0000000160\n"), std::string::npos) << text;
    for (const std::string& mailbox : savedMailboxes) EXPECT_NE(text.find("\n" + mailbox), std::string::npos) << text;
    testhost::startUnixCommand("rm -rf " + home);
  }
}

// Copied into a folder whose name the ANSI code page cannot spell (C:\Почта-...\Tarnwell, on
// Wine's Western code page) and started from elsewhere, the program finds its settings
// beside itself, checks the mailbox, and writes its cache and its trace there.
TEST(Program, ChecksFromAFolderNamedOutsideTheAnsiCodePage) {
  namespace fs = std::filesystem;
  zDovecot server(3);
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  const fs::path root = L"C:\\\u041F\u043E\u0447\u0442\u0430-" + std::to_wstring(GetTickCount());
  const fs::path folder = root / L"Tarnwell";
  ASSERT_TRUE(fs::create_directories(folder));
  fs::copy_file(fs::path(kProgram), folder / L"tarnwell.exe");
  {
    std::ofstream settings(folder / L"Server.TW", std::ios::binary);
    settings << "# POP3 Servers V1.10\nB15360 0000000060\nI2\nS" << server.mUser << ",127.0.0.1," << server.mPort
             << "," << server.mPassword << ",0,00900,00000,16384,x,1,chimes.wav\n";
  }
  std::wstring line = L"\"" + (folder / L"tarnwell.exe").wstring() + L"\" -dGfCpL";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup, &started));
  CloseHandle(started.hThread);
  HWND window = waitForWindow(10000);
  ASSERT_NE(window, nullptr);
  const fs::path cache = folder / L"uidl0001.tw";
  char title[64] = "";
  for (int waited = 0; waited < 20000; waited += 100) {
    GetWindowTextA(window, title, sizeof title);
    if (fs::exists(cache) && std::string(title) == "3 new messages - Tarnwell") break;
    Sleep(100);
  }
  EXPECT_STREQ(title, "3 new messages - Tarnwell");
  auto text = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  std::string listing = text(cache);
  EXPECT_EQ(listing.substr(0, 2), "1 ") << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;
  EXPECT_NE(text(folder / L"twtrace.log").find(">>AUTH PLAIN ****\r\n"), std::string::npos);

  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  bool ended = WaitForSingleObject(started.hProcess, 10000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "the program ends";
  if (!ended) TerminateProcess(started.hProcess, 1);
  CloseHandle(started.hProcess);
  EXPECT_EQ(text(folder / L"Server.TW").substr(0, 1), "e") << "saved where it was read";
  EXPECT_FALSE(fs::exists(L"C:\\Server.TW")) << "nothing in the directory it was started from";
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
