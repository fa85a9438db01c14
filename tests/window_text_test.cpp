// Window texts between the A and W calls, as Windows holds and converts them: a window of a
// class registered with W keeps any UTF-16 text; one registered with A gets a W text through
// the ANSI code page and loses what that lacks; the standard edit control keeps UTF-16 from
// a W call whichever way it was made. The same table runs on the stand-in and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/winapi.h"

namespace {

#ifdef _WIN32
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif
typedef std::basic_string<WCHAR> zUnits;

LRESULT CALLBACK ansiProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK unicodeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(bool unicode) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA ansi = {};
    ansi.lpfnWndProc = ansiProc;
    ansi.lpszClassName = "TarnwellTextA";
    RegisterClassA(&ansi);
    WNDCLASSW wide = {};
    wide.lpfnWndProc = unicodeProc;
    wide.lpszClassName = WIDE("TarnwellTextW");
    RegisterClassW(&wide);
    registered = true;
  }
  if (unicode)
    return CreateWindowExW(0, WIDE("TarnwellTextW"), WIDE(""), WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  return CreateWindowExA(0, "TarnwellTextA", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

zUnits wideTextOf(HWND window) {
  WCHAR text[256] = {};
  int length = GetWindowTextW(window, text, 256);
  return zUnits(text, static_cast<size_t>(length > 0 ? length : 0));
}

std::string ansiTextOf(HWND window) {
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

}  // namespace

TEST(WindowText, HeldAsUtf16AndConvertedThroughTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the table's A texts are Windows-1252";
  struct Case {
    const char* what;
    bool unicodeWindow;
    const WCHAR* wideSet;  // set through SetWindowTextW, else ansiSet through SetWindowTextA
    const char* ansiSet;
    zUnits wideRead;
    std::string ansiRead;
  };
  const Case cases[] = {
      // Each unit the code page lacks is one '?': a character outside the BMP gives two.
      {"W text, W window", true, WIDE("Привет 🎉"), nullptr, WIDE("Привет 🎉"), "?????? ??"},
      {"W text, A window", false, WIDE("Привет 🎉"), nullptr, WIDE("?????? ??"), "?????? ??"},
      {"W Latin-1 text, A window", false, WIDE("Äpfel"), nullptr, WIDE("Äpfel"), "\xC4pfel"},
      {"A text, W window", true, nullptr, "\xC4pfel \x80", WIDE("Äpfel €"), "\xC4pfel \x80"},
      {"A text, A window", false, nullptr, "\xC4pfel", WIDE("Äpfel"), "\xC4pfel"},
  };
  for (const Case& c : cases) {
    HWND window = makeWindow(c.unicodeWindow);
    ASSERT_NE(window, nullptr) << c.what;
    if (c.wideSet != nullptr)
      EXPECT_TRUE(SetWindowTextW(window, c.wideSet)) << c.what;
    else
      EXPECT_TRUE(SetWindowTextA(window, c.ansiSet)) << c.what;
    EXPECT_TRUE(wideTextOf(window) == c.wideRead) << c.what;
    EXPECT_EQ(ansiTextOf(window), c.ansiRead) << c.what;
    DestroyWindow(window);
  }
}

TEST(WindowText, TheEditControlKeepsUtf16FromEitherForm) {
  HWND owner = makeWindow(false);
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | ES_MULTILINE, 0, 0, 100, 100, owner, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(SetWindowTextW(edit, WIDE("שלום 東京 🎂")));
  EXPECT_TRUE(wideTextOf(edit) == zUnits(WIDE("שלום 東京 🎂")));
  EXPECT_EQ(ansiTextOf(edit), "???? ?? ??");
  DestroyWindow(owner);
}
