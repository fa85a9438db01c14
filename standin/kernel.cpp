// Stand-in for the kernel services the program calls.
#include "platform/winapi.h"

#include <ctime>

void Sleep(DWORD milliseconds) {
  timespec wait;
  wait.tv_sec = milliseconds / 1000;
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0) {
  }
}
