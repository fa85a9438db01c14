// The DPI of a window, from GetDpiForWindow when user32 has it, else from the screen.
#include "toolkit/dpi.h"

namespace {

typedef UINT(WINAPI* DpiForWindow)(HWND);

// Looked up once: the call is in user32 or it is not.
DpiForWindow dpiForWindow() {
  static DpiForWindow call = [] {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    FARPROC found = user32 != nullptr ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
    return reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(found));
  }();
  return call;
}

UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi > 0 ? dpi : BASE_DPI);
}

}  // namespace

UINT windowDpi(HWND window) {
  DpiForWindow call = window != nullptr ? dpiForWindow() : nullptr;
  UINT dpi = call != nullptr ? call(window) : 0;
  return dpi != 0 ? dpi : systemDpi();
}

int scaledToDpi(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), BASE_DPI); }

int unscaledFromDpi(int length, UINT dpi) {
  return dpi != 0 ? MulDiv(length, BASE_DPI, static_cast<int>(dpi)) : length;
}
