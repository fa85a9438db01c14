// A bounded message loop for tests: a thread timer makes GetMessageA return at least every
// 10 ms, so the condition is looked at even while nothing else arrives.
#include "tests/support/message_pump.h"

#include "platform/winapi.h"

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
  DWORD start = GetTickCount();
  bool reached = done();
  while (!reached && static_cast<int>(GetTickCount() - start) < timeoutMs) {
    MSG msg;
    if (GetMessageA(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    reached = done();
  }
  KillTimer(nullptr, timer);
  return reached;
}

bool pumpUntilQuit(int timeoutMs) {
  bool quit = false;
  pumpUntil(
      [&] {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quit = true;
        return quit;
      },
      timeoutMs);
  return quit;
}

void pumpFor(int milliseconds) {
  pumpUntil([] { return false; }, milliseconds);
}
