// Starting a Windows program from a test, and pictures of the screen.
#include "tests/support/windows_program.h"

#include <filesystem>
#include <system_error>

#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

// Starts programs and takes screen pictures for tests, and describes the pixel format for reading
// drawings back. A started program is returned as a process handle that the caller owns. A picture
// is made by a background shell command, so startScreenshot returns before the file exists and
// takeScreenshot polls for it.
HANDLE startWindowsProgram(const std::string& path, const std::string& arguments,
                           const std::string& directory) {
  // The quotes keep a path with blanks in one piece, as CreateProcessA gets no separate program
  // name and takes it from this line.
  std::string line = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

std::string startScreenshot(const std::string& name, const RECT* part) {
  std::string dir = TARNWELL_SCREENSHOT_DIR;
  std::string shot = dir + "/" + name + ".png";
  // The picture is written under this name and renamed when complete, so a file at the final name
  // is never half written.
  std::string partial = dir + "/" + name + ".partial.png";
  std::error_code ignored;
  std::filesystem::remove(testhost::localPath(shot), ignored);
  std::string crop;
  // A part with left 10, top 20, right 110 and bottom 70 gives "-crop 100x50+10+20"; +repage then
  // drops the offset from the picture.
  if (part != nullptr)
    crop = " -crop " + std::to_string(part->right - part->left) + "x" + std::to_string(part->bottom - part->top) +
           "+" + std::to_string(part->left) + "+" + std::to_string(part->top) + " +repage";
  testhost::startUnixCommand("mkdir -p " + dir + " && import -window root" + crop + " " + partial + " && mv " +
                             partial + " " + shot);
  return shot;
}

BITMAPINFO topDownPixels(int width, int height) {
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one.
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  return format;
}

bool takeScreenshot(const std::string& name, const RECT* part) {
  std::string shot = testhost::localPath(startScreenshot(name, part));
  // At most 150 sleeps of 100 ms; the check after the loop also catches a picture that arrived
  // during the last one.
  for (int waited = 0; waited < 15000 && !fileExists(shot); waited += 100) Sleep(100);
  return fileExists(shot);
}
