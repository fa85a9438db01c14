// What a newcomer meets first, under Windows: the zip of the Windows package unpacked into an
// empty directory runs from there; the run command's demonstration shows new mail from its
// own server, then the message delivered to it later, and on a directory the program has
// saved it brings the demonstration mailbox back only where no mailbox is left. On the way
// it takes the guide's pictures of the new-mail box, the main window with new mail and the
// tray menu.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as platform/winapi.h has it
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <functional>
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

// Makes the Windows package of the exes just built into DIR/out: the installer and the zip.
void makePackage(const std::string& dir) {
  ASSERT_TRUE(waitForFile(startUnix(dir, "package",
                                    std::string("cd ") + TARNWELL_SOURCE_DIR + " && scripts/package.sh --exe " +
                                        kProgramUnix + " --check-exe " + kCheckProgramUnix + " --out " + dir + "/out"),
                          60000));
  ASSERT_EQ(readFile(testhost::localPath(dir + "/package.rc")), "0\n")
      << readFile(testhost::localPath(dir + "/package.log"));
}

}  // namespace

// The package as a Windows user gets it: unpacked into an empty directory, the exe starts
// from there with nothing added, shows its window, and on Exit writes its settings there;
// the command-line check beside it runs from there too.
TEST(Package, RunsFromAnEmptyDirectory) {
  std::string dir = freshUnixDirectory("package");
  ASSERT_NO_FATAL_FAILURE(makePackage(dir));
  std::string zip = dir + "/out/tarnwell-" TARNWELL_VERSION "-win32.zip";
  ASSERT_TRUE(fileExists(testhost::localPath(zip))) << readFile(testhost::localPath(dir + "/package.log"));

  std::string pc = dir + "/pc";
  std::filesystem::create_directories(testhost::localPath(pc));
  ASSERT_TRUE(waitForFile(startUnix(dir, "unzip", "unzip -q " + zip + " -d " + pc), 20000));
  std::vector<std::string> unpacked;
  for (const auto& entry : std::filesystem::directory_iterator(testhost::localPath(pc)))
    unpacked.push_back(entry.path().filename().string());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(unpacked, (std::vector<std::string>{"README.txt", "chimes.wav", "guide.html", "tarnwell-check.exe",
                                                "tarnwell.exe", "tls.html"}));
  // The guide is one page that carries its pictures and leads to the TLS page beside it.
  std::string guide = readFile(testhost::localPath(pc + "/guide.html"));
  EXPECT_NE(guide.find("<h1"), std::string::npos);
  EXPECT_NE(guide.find("<img alt=\"The main window"), std::string::npos);
  EXPECT_EQ(guide.find("src=\"images/"), std::string::npos) << "no picture left outside the page";
  EXPECT_NE(guide.find("src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_NE(guide.find("href=\"tls.html"), std::string::npos);
  EXPECT_EQ(guide.find(".md\""), std::string::npos);
  EXPECT_NE(readFile(testhost::localPath(pc + "/tls.html")).find("<h1"), std::string::npos);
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

// The exe as Windows reads it before it runs a line of it: the version resource that the
// file's properties show, with the About box's version, and the application manifest, which
// Windows must be able to build an activation context from (a malformed one stops the
// program from starting at all).
TEST(ProgramFile, CarriesItsVersionAndManifest) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(TARNWELL_PROGRAM, &ignored);
  ASSERT_GT(size, 0u) << "a version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(TARNWELL_PROGRAM, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, ((GLBVersion >> 16 & 0xFF) << 16) | (GLBVersion >> 8 & 0xFF));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  struct Text {
    const char* name;
    std::string expected;  // empty: any text that is not empty
  } texts[] = {
      {"ProductName", "Tarnwell"},        {"ProductVersion", TARNWELL_VERSION},
      {"FileVersion", TARNWELL_VERSION},  {"OriginalFilename", "tarnwell.exe"},
      {"FileDescription", ""},            {"CompanyName", ""},
      {"LegalCopyright", ""},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(text.name);
    char* value = nullptr;
    UINT length = 0;
    std::string query = std::string("\\StringFileInfo\\040904B0\\") + text.name;
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    if (text.expected.empty())
      EXPECT_GT(std::string(value).size(), 0u);
    else
      EXPECT_EQ(std::string(value), text.expected);
  }

  HMODULE file = LoadLibraryExA(TARNWELL_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(file, nullptr);
  HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr) << "the manifest Windows reads when it starts a program";
  const char* start = static_cast<const char*>(LockResource(LoadResource(file, found)));
  std::string manifest(start, SizeofResource(file, found));
  FreeLibrary(file);
  for (const char* part : {"<dpiAwareness", "PerMonitorV2", "<dpiAware", "true/pm",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
                           "level=\"asInvoker\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part << " in\n" << manifest;

  ACTCTXA context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = TARNWELL_PROGRAM;
  context.lpResourceName = MAKEINTRESOURCEA(1);
  HANDLE activation = CreateActCtxA(&context);
  ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "the manifest parses: error " << GetLastError();
  ReleaseActCtx(activation);
}

// Every icon of the program, for the tray and the window, idle and with new mail, holds a
// picture drawn for each size Windows asks for from 100 % to 300 % scale (none stretched from
// another), in 32-bit colour whose alpha channel smooths its edges on any task bar.
TEST(ProgramFile, IconsComeInEverySizeWithAlpha) {
#pragma pack(push, 2)
  struct IconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
  struct IconDirectory {
    WORD reserved, type, count;
    IconEntry entries[1];
  };
#pragma pack(pop)
  HMODULE program = GetModuleHandleA(nullptr);  // built from the same resource script
  for (const char* name : {ICON_TRAY_IDLE, ICON_TRAY_NEW_MAIL, ICON_WINDOW_IDLE, ICON_WINDOW_NEW_MAIL}) {
    SCOPED_TRACE(name);
    HRSRC found = FindResourceA(program, name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    auto directory = static_cast<const IconDirectory*>(LockResource(LoadResource(program, found)));
    std::vector<int> sizes;
    for (int i = 0; i < directory->count; ++i) {
      const IconEntry& entry = directory->entries[i];
      EXPECT_EQ(entry.width, entry.height);
      EXPECT_EQ(entry.bitCount, 32) << entry.width << " pixels";
      sizes.push_back(entry.width);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48}));

    for (int size : sizes) {
      SCOPED_TRACE(size);
      HICON icon = static_cast<HICON>(LoadImageA(program, name, IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO info = {};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAPINFO format = topDownPixels(size, size);
      std::vector<DWORD> pixels(size * size);
      HDC screen = GetDC(nullptr);
      EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS), size);
      ReleaseDC(nullptr, screen);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      DestroyIcon(icon);
      int clear = 0, solid = 0, partial = 0;
      for (DWORD pixel : pixels) {
        BYTE alpha = pixel >> 24;
        (alpha == 0 ? clear : alpha == 255 ? solid : partial) += 1;
      }
      EXPECT_GT(clear, 0) << "the corners above the envelope are clear";
      EXPECT_GT(solid, size * size / 3) << "the envelope itself is opaque";
      if (std::string(name) == ICON_TRAY_NEW_MAIL || std::string(name) == ICON_WINDOW_NEW_MAIL) {
        EXPECT_GT(partial, 0) << "the new-mail dot's rim is smoothed";
      }
    }
  }
}

namespace {

std::string shellFolder(int folder) {
  char path[MAX_PATH] = "";
  EXPECT_EQ(SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << folder;
  return path;
}

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwell";

bool uninstallKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A value of the uninstall entry as text (a number in decimal); "(none)" when it is missing.
std::string uninstallValue(const char* name) {
  char data[1024] = "";
  DWORD type = 0, size = sizeof data;
  if (RegGetValueA(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, data, &size) !=
      ERROR_SUCCESS)
    return "(none)";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return data;
}

// Where a shortcut leads: its target and the directory the target starts in; empty when
// there is no such shortcut.
struct ShortcutTarget {
  std::string path, directory;
};
ShortcutTarget readShortcut(const std::string& file) {
  ShortcutTarget target;
  if (!fileExists(file)) return target;
  IShellLinkA* link = nullptr;
  IPersistFile* persist = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       reinterpret_cast<void**>(&link)) != S_OK)
    return target;
  std::wstring wide(file.begin(), file.end());
  if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)) == S_OK &&
      persist->Load(wide.c_str(), STGM_READ) == S_OK) {
    char text[MAX_PATH] = "";
    if (link->GetPath(text, sizeof text, nullptr, 0) == S_OK) target.path = text;
    text[0] = '\0';
    if (link->GetWorkingDirectory(text, sizeof text) == S_OK) target.directory = text;
  }
  if (persist != nullptr) persist->Release();
  link->Release();
  return target;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (done()) return true;
    Sleep(100);
  }
  return done();
}

// Runs a program with arguments and waits for it to end; its exit code, or -1.
long runToEnd(const std::string& path, const std::string& arguments) {
  HANDLE process = startWindowsProgram(path, arguments);
  if (process == nullptr) return -1;
  DWORD code = 99;
  if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) TerminateProcess(process, 99);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<long>(code);
}

// The installer's processes see Wine's menu builder disabled, so that shortcuts stay in the
// prefix instead of becoming menu files in the machine's home; what they leave in the
// prefix goes when the test ends, however it ends.
struct zInstallerPrefix {
  std::string overrides;
  std::string folder = shellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Tarnwell";
  std::string startMenu = shellFolder(CSIDL_PROGRAMS) + "\\Tarnwell.lnk";
  std::string startup = shellFolder(CSIDL_STARTUP) + "\\Tarnwell.lnk";
  zInstallerPrefix() {
    char old[1024] = "";
    GetEnvironmentVariableA("WINEDLLOVERRIDES", old, sizeof old);
    overrides = old;
    SetEnvironmentVariableA("WINEDLLOVERRIDES", (overrides + ",winemenubuilder.exe=d").c_str());
    CoInitialize(nullptr);
  }
  ~zInstallerPrefix() {
    HWND window = FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr);
    if (window != nullptr) PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
    waitFor([] { return FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr) == nullptr; }, 10000);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    DeleteFileA(startMenu.c_str());
    DeleteFileA(startup.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kUninstallKey);
    SetEnvironmentVariableA("WINEDLLOVERRIDES", overrides.c_str());
    CoUninitialize();
  }
};

}  // namespace

// The installer as a Windows user meets it: run silently (/S) in the suite's own fresh
// prefix, it installs for this user only into %LOCALAPPDATA%\Programs\Tarnwell, with a
// Start-menu shortcut, a shortcut in the Startup folder and an entry in Apps; the program
// starts from the shortcut's target, shows its window and writes its settings beside its exe.
// Installed again over an older copy while that copy runs, it asks the program to exit and
// replaces its files, and the settings, caches and trace stay. The uninstaller removes the
// program, the shortcuts and the entry and keeps the settings; with /REMOVESETTINGS it
// leaves nothing.
TEST(Installer, InstallsUpgradesAndUninstallsForThisUserOnly) {
  std::string dir = freshUnixDirectory("installer");
  ASSERT_NO_FATAL_FAILURE(makePackage(dir));
  std::string setup = testhost::localPath(dir + "/out/tarnwell-" TARNWELL_VERSION "-setup.exe");
  ASSERT_TRUE(fileExists(setup));

  zInstallerPrefix prefix;
  const std::string& folder = prefix.folder;
  ASSERT_FALSE(fileExists(folder + "\\tarnwell.exe")) << "a prefix without Tarnwell";
  ASSERT_FALSE(uninstallKeyExists());

  EXPECT_EQ(runToEnd(setup, "/S"), 0);
  const std::vector<std::string> programFiles = {"tarnwell.exe", "tarnwell-check.exe", "chimes.wav", "README.txt",
                                                 "guide.html",   "tls.html",           "uninstall.exe"};
  for (const std::string& file : programFiles) EXPECT_TRUE(fileExists(folder + "\\" + file)) << file;

  const std::string exe = folder + "\\tarnwell.exe";
  for (const std::string& shortcut : {prefix.startMenu, prefix.startup}) {
    SCOPED_TRACE(shortcut);
    ShortcutTarget target = readShortcut(shortcut);
    EXPECT_EQ(target.path, exe);
    EXPECT_EQ(target.directory, folder);
  }

  struct Value {
    const char* name;
    std::string expected;
  } values[] = {
      {"DisplayName", "Tarnwell"},
      {"DisplayVersion", TARNWELL_VERSION},
      {"InstallLocation", folder},
      {"UninstallString", "\"" + folder + "\\uninstall.exe\""},
      {"QuietUninstallString", "\"" + folder + "\\uninstall.exe\" /S"},
      {"DisplayIcon", exe},
      {"NoModify", "1"},
      {"NoRepair", "1"},
  };
  for (const Value& value : values) EXPECT_EQ(uninstallValue(value.name), value.expected) << value.name;

  // Started as the Start-menu shortcut starts it.
  ShortcutTarget fromMenu = readShortcut(prefix.startMenu);
  ASSERT_FALSE(fromMenu.path.empty());
  HANDLE process = startWindowsProgram(fromMenu.path, "", fromMenu.directory);
  ASSERT_NE(process, nullptr);
  HWND window = waitForMainWindow(10000);
  ASSERT_NE(window, nullptr) << "the installed program shows its window";
  EXPECT_TRUE(waitForTitle(window, "Tarnwell", 10000)) << titleOf(window);
  PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  std::string settings = readFile(folder + "\\Server.TW");
  ASSERT_FALSE(settings.empty()) << "the program's folder is the user's to write";

  // An older copy, running, with a mailbox's caches and a trace beside it.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"uidl0001.tw", "000000016b2a4634\n"}, {"newm0001.tw", "kept new mail\n"}, {"twtrace.log", "kept trace\n"}};
  for (const auto& file : kept) writeFile(folder + "\\" + file.first, file.second);
  writeFile(folder + "\\README.txt", "an older README\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.09"), 5);
  RegCloseKey(key);
  process = startWindowsProgram(exe, "", folder);
  ASSERT_NE(waitForMainWindow(10000), nullptr);

  EXPECT_EQ(runToEnd(setup, "/S"), 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "the installer asked the running copy to exit";
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(readFile(folder + "\\README.txt").substr(0, 9), "Tarnwell ") << "the older files are replaced";
  EXPECT_EQ(uninstallValue("DisplayVersion"), TARNWELL_VERSION);
  EXPECT_FALSE(readFile(folder + "\\Server.TW").empty());
  for (const auto& file : kept) EXPECT_EQ(readFile(folder + "\\" + file.first), file.second) << file.first;

  // Uninstalled as Apps does it silently; the uninstaller goes on after it returns.
  EXPECT_EQ(runToEnd(folder + "\\uninstall.exe", "/S"), 0);
  EXPECT_TRUE(waitFor([&] { return !fileExists(folder + "\\uninstall.exe") && !uninstallKeyExists(); }, 20000));
  for (const std::string& file : programFiles) EXPECT_FALSE(fileExists(folder + "\\" + file)) << file;
  EXPECT_FALSE(fileExists(prefix.startMenu));
  EXPECT_FALSE(fileExists(prefix.startup));
  EXPECT_FALSE(readFile(folder + "\\Server.TW").empty()) << "the settings stay unless asked";
  for (const auto& file : kept) EXPECT_EQ(readFile(folder + "\\" + file.first), file.second) << file.first;

  // Asked to, it removes the settings too, and the folder with them.
  EXPECT_EQ(runToEnd(setup, "/S"), 0);
  EXPECT_EQ(runToEnd(folder + "\\uninstall.exe", "/S /REMOVESETTINGS"), 0);
  EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000))
      << "nothing is left of Tarnwell";
  EXPECT_FALSE(uninstallKeyExists());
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
  EXPECT_EQ(text, "There are 3 new messages in your demo mailbox on the 127.0.0.1 server. There are 3 in total."
                  "\n\nFrom: Sender 3 <sender3@example.org>\nSubject: Message 3");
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
  EXPECT_EQ(text, "There is 1 new message in your demo mailbox on the 127.0.0.1 server. There are 4 in total."
                  "\n\nFrom: Sender 4 <sender4@example.org>\nSubject: Message 4");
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
