// The program's entry point: one instance, the main window, the message loop.
#include "app/main_window.h"
#include "platform/globals.h"
#include "platform/winapi.h"
#include "toolkit/window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "TarnWeLL");
  // CreateMutexA also returns a handle when the name exists already, so only the last error, read
  // at once, reveals another instance. If no mutex could be made, the program starts anyway.
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  GLBInstance = instance;
  zMainWindow* window = new zMainWindow(nullptr);
  window->passCommandLine(commandLine);
  if (showCommand != 0) window->show(1);
  WPARAM exitCode = runMessageLoop();
  delete window;
  if (mutex != nullptr) CloseHandle(mutex);
  return static_cast<int>(exitCode);
}
