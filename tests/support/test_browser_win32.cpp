// The tests' browser as Wine's winebrowser starts it.
#include <windows.h>

#include <cstring>

#include "tests/support/test_browser.h"

// Stores the script's path under the current user's WineBrowser key, creating the key if needed,
// and returns false when either registry call fails.
bool useTestBrowser() {
  static const char kBrowser[] = TARNWELL_SOURCE_DIR "/tests/support/test_browser.sh";
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size includes the terminating zero, as REG_SZ data requires.
  bool set = RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBrowser),
                            static_cast<DWORD>(std::strlen(kBrowser) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}
