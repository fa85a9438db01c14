// Stand-in for the kernel services the program calls.
#include "platform/winapi.h"

#include <chrono>
#include <cstdint>
#include <cstring>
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

// Of user32's calls looked up at run time, the stand-in offers the window's DPI.
FARPROC GetProcAddress(HMODULE, LPCSTR name) {
  if (name != nullptr && std::strcmp(name, "GetDpiForWindow") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetDpiForWindow));
  return nullptr;
}

// number * numerator / denominator rounded half away from zero, -1 for a zero denominator.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
  int64_t rounded = ((product < 0) != (denominator < 0)) ? product - half : product + half;
  return static_cast<int>(rounded / denominator);
}
