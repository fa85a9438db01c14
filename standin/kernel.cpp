// Stand-in for the kernel services the program calls.
#include "platform/winapi.h"

#include <chrono>
#include <ctime>

void Sleep(DWORD milliseconds) {
  timespec wait;
  wait.tv_sec = milliseconds / 1000;
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0) {
  }
}

DWORD GetTickCount(void) {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One program image: every module handle names it.
HMODULE GetModuleHandleA(LPCSTR) {
  static char image;
  return reinterpret_cast<HMODULE>(&image);
}
