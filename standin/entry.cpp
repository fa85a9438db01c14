// The stand-in's process entry: the command line after the program name, as Windows hands
// it to WinMain, and a normal show command. Files the program creates are its user's alone,
// as the settings and caches they hold are. For unattended runs, TARNWELL_STANDIN_EXIT_MS
// asks the running program to exit through its own Exit command after that many ms.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/winapi.h"
#include "resources/resource_ids.h"
#include "platform/window_class.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {
void CALLBACK exitProgram(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND window = FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr);
  if (window != nullptr) PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
}
}  // namespace

int main(int argc, char** argv) {
  umask(077);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const char* exitAfter = std::getenv("TARNWELL_STANDIN_EXIT_MS");
  if (exitAfter != nullptr) SetTimer(nullptr, 0, static_cast<UINT>(std::atoi(exitAfter)), exitProgram);
  return WinMain(GetModuleHandleA(nullptr), nullptr, &commandLine[0], 1);
}
