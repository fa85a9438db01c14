// Window texts between the A and W calls, as Windows holds and converts them: a window of a
// class registered with W keeps any UTF-16 text; one registered with A gets a W text through
// the ANSI code page and loses what that lacks; the standard edit control keeps UTF-16 from
// a W call whichever way it was made, and so do the list, combo and header controls' items.
// The same tables run on the stand-in and under Wine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/support/wide_units.h"

namespace {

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

// The items of a list box, a combo box and a header, added through A or W and read back
// through both: each control holds UTF-16, an A item comes through the ANSI code page and an
// item read through A loses what that code page lacks.
namespace {

struct zItemControl {
  const char* name;
  std::function<HWND(HWND owner)> make;
  std::function<void(HWND, const char*)> addAnsi;
  std::function<void(HWND, const WCHAR*)> addWide;
  std::function<zUnits(HWND)> readWide;
  std::function<std::string(HWND)> readAnsi;
};

HWND makeChild(HWND owner, const char* className, DWORD style) {
  return CreateWindowExA(0, className, "", WS_CHILD | style, 0, 0, 200, 100, owner, nullptr, nullptr, nullptr);
}

// A list box or a combo box, by the messages that add an item and read it and its length.
zItemControl listControl(const char* name, const char* className, DWORD style, UINT add, UINT read, UINT length) {
  return {name, [=](HWND owner) { return makeChild(owner, className, style); },
          [=](HWND list, const char* text) { SendMessageA(list, add, 0, reinterpret_cast<LPARAM>(text)); },
          [=](HWND list, const WCHAR* text) { SendMessageW(list, add, 0, reinterpret_cast<LPARAM>(text)); },
          [=](HWND list) {
            WCHAR text[256] = {};
            LRESULT n = SendMessageW(list, read, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(SendMessageW(list, length, 0, 0), n);
            return zUnits(text, static_cast<size_t>(n > 0 ? n : 0));
          },
          [=](HWND list) {
            char text[256] = "";
            LRESULT n = SendMessageA(list, read, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(SendMessageA(list, length, 0, 0), n);
            return std::string(text, static_cast<size_t>(n > 0 ? n : 0));
          }};
}

// A header's first column, through the item and the message of one form.
typedef decltype(&SendMessageA) zSend;

template <typename Item, typename Char>
void insertColumn(HWND header, zSend send, UINT message, const Char* text) {
  Item item = {};
  item.mask = HDI_TEXT | HDI_WIDTH;
  item.cxy = 80;
  item.pszText = const_cast<Char*>(text);
  send(header, message, 0, reinterpret_cast<LPARAM>(&item));
}

template <typename Item, typename Char>
std::basic_string<Char> columnText(HWND header, zSend send, UINT message) {
  Char text[256] = {};
  Item item = {};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = 256;
  EXPECT_TRUE(send(header, message, 0, reinterpret_cast<LPARAM>(&item)));
  return text;
}

std::vector<zItemControl> itemControls() {
  return {
      listControl("list box", "ListBox", LBS_HASSTRINGS, LB_ADDSTRING, LB_GETTEXT, LB_GETTEXTLEN),
      listControl("combo box", "ComboBox", CBS_DROPDOWNLIST, CB_ADDSTRING, CB_GETLBTEXT, CB_GETLBTEXTLEN),
      {"header",
       [](HWND owner) {
         InitCommonControls();
         return makeChild(owner, WC_HEADERA, HDS_HORZ);
       },
       [](HWND header, const char* text) { insertColumn<HDITEMA>(header, SendMessageA, HDM_INSERTITEMA, text); },
       [](HWND header, const WCHAR* text) { insertColumn<HDITEMW>(header, SendMessageW, HDM_INSERTITEMW, text); },
       [](HWND header) { return columnText<HDITEMW, WCHAR>(header, SendMessageW, HDM_GETITEMW); },
       [](HWND header) { return columnText<HDITEMA, char>(header, SendMessageA, HDM_GETITEMA); }},
  };
}

}  // namespace

TEST(WindowText, ListComboAndHeaderItemsHeldAsUtf16) {
  ASSERT_EQ(GetACP(), 1252u) << "the table's A texts are Windows-1252";
  struct Case {
    const char* what;
    const WCHAR* wideAdded;  // added through W, else ansiAdded through A
    const char* ansiAdded;
    zUnits wideRead;
    std::string ansiRead;
  };
  const Case cases[] = {
      {"W item outside the code page", WIDE("Привет 🎉"), nullptr, WIDE("Привет 🎉"), "?????? ??"},
      {"W Latin-1 item", WIDE("Äpfel"), nullptr, WIDE("Äpfel"), "\xC4pfel"},
      {"A item", nullptr, "\xC4pfel \x80", WIDE("Äpfel €"), "\xC4pfel \x80"},
  };
  HWND owner = makeWindow(false);
  ASSERT_NE(owner, nullptr);
  for (const zItemControl& control : itemControls()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(control.name) + ": " + c.what);
      HWND made = control.make(owner);
      ASSERT_NE(made, nullptr);
      if (c.wideAdded != nullptr)
        control.addWide(made, c.wideAdded);
      else
        control.addAnsi(made, c.ansiAdded);
      EXPECT_TRUE(control.readWide(made) == c.wideRead);
      EXPECT_EQ(control.readAnsi(made), c.ansiRead);
      DestroyWindow(made);
    }
  }
  DestroyWindow(owner);
}
