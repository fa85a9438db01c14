// What the dialog manager and the standard controls answer, asked through the Windows API
// alone: the same test runs under Wine with the real dialog manager and natively over the
// stand-in, so the stand-in's answers are checked against Windows' own. A thread timer acts
// on the open dialog, as a test drives a dialog on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/globals.h"
#include "platform/winapi.h"
#include "resources/resource_ids.h"
#ifndef _WIN32
#include "standin/dialog_driver.h"
#endif

namespace {

// Inserts a 100-pixel text column at an index past the end, so it goes last; the header's
// answer (the new column's index, or -1).
LRESULT appendColumn(HWND header, const char* name) {
  HDITEMA item;
  std::memset(&item, 0, sizeof item);
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  item.cxy = 100;
  // The field is not const because the same structure receives text in HDM_GETITEMA; an insert
  // only reads it.
  item.pszText = const_cast<char*>(name);
  item.cchTextMax = static_cast<int>(strlen(name));
  item.fmt = HDF_STRING;
  return SendMessageA(header, HDM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
}

// What the dialog procedure saw during one test. The fixture owns it and the procedure fills it
// through gSeen, so the records outlive the dialog and can be compared after it has closed.
struct Seen {
  // Set at WM_INITDIALOG and kept after the dialog closes; until it is set the timer has nothing
  // to act on.
  HWND dialog = nullptr;
  std::vector<UINT> order;  // WM_SETFONT, WM_MEASUREITEM and WM_INITDIALOG as they came
  // Control number and notification code, the low and high words of the WM_COMMAND wParam.
  std::vector<std::pair<int, int>> commands;
  std::vector<std::pair<int, UINT>> colours;  // control number (-2 for the dialog), message
  // Copies, because the structure behind lParam is only good while its message is handled.
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<std::string> notices;
  // Runs inside WM_INITDIALOG, before the dialog is shown, so rows added here are part of the
  // first paint. It must be set before run().
  std::function<void(HWND)> atInit;
};
// A global and not the dialog's init parameter, because WM_SETFONT and WM_MEASUREITEM arrive
// before WM_INITDIALOG could hand a pointer over. Null outside a test.
Seen* gSeen = nullptr;
// The action waiting for the dialog to be shown; it is emptied when taken, so it runs once.
std::function<void(HWND)> gAct;

// Records each message of interest in gSeen. TRUE tells the dialog manager that the message was
// handled, and FALSE leaves it to the default handling.
INT_PTR CALLBACK platformDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gSeen == nullptr) return FALSE;
  switch (message) {
    case WM_SETFONT:
    case WM_MEASUREITEM:
      gSeen->order.push_back(message);
      return FALSE;
    case WM_INITDIALOG:
      gSeen->order.push_back(message);
      gSeen->dialog = dialog;
      if (gSeen->atInit) gSeen->atInit(dialog);
      // TRUE lets the dialog manager give the focus to the first control that takes it; the draws
      // expected of the message list start with that focus.
      return TRUE;
    case WM_COMMAND:
      gSeen->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      return TRUE;
    case WM_DRAWITEM:
      gSeen->draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      // A header's notices as code:item:width; NM_CUSTOMDRAW, which comes with painting, aside.
      const NMHEADERA* notice = reinterpret_cast<const NMHEADERA*>(lParam);
      if (notice->hdr.code == NM_CUSTOMDRAW) return FALSE;
      std::string text = std::to_string(static_cast<int>(notice->hdr.code)) + ":" + std::to_string(notice->hdr.idFrom);
      // NM_RELEASEDCAPTURE comes with a bare NMHDR, so reading iItem or pitem for it would run
      // past the end of the structure. For the others a missing item is written as width -1.
      if (notice->hdr.code != NM_RELEASEDCAPTURE)
        text += ":" + std::to_string(notice->iItem) + ":" + std::to_string(notice->pitem != nullptr ? notice->pitem->cxy : -1);
      gSeen->notices.push_back(text);
      return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
      HWND from = reinterpret_cast<HWND>(lParam);
      // The dialog has no control number of its own, so -2 stands for it in the records.
      gSeen->colours.push_back({from == dialog ? -2 : GetDlgCtrlID(from), message});
      // For the colour messages a dialog procedure returns the brush itself and not TRUE. A stock
      // brush is owned by the system and needs no deletion.
      return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    }
    default:
      return FALSE;
  }
}

// A timer without a window is dispatched by whatever message loop the thread runs, here the modal
// loop inside DialogBoxParamA. That is how a test gets to act while run() is blocked.
void CALLBACK actOnDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  // Ticks that come before the dialog is visible leave the timer running, so the action waits for
  // the next one.
  if (gSeen == nullptr || gSeen->dialog == nullptr || !IsWindowVisible(gSeen->dialog) || !gAct) return;
  // The timer stops before the action starts, so a loop run by the action cannot bring another
  // tick.
  KillTimer(nullptr, timer);
  std::function<void(HWND)> act = std::move(gAct);
  // A moved-from std::function may still hold something; the assignment makes the emptiness test
  // above reliable.
  gAct = nullptr;
  act(gSeen->dialog);
}

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Ties the free callbacks to one test: SetUp points gSeen at this object's records and makes a
// visible owner, run() blocks until the action ends the dialog, and TearDown unhooks the globals
// again.
class DialogPlatform : public testing::Test {
 protected:
  void SetUp() override {
    gSeen = &mSeen;
    static WNDCLASSA plain = {0, plainProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "DialogPlatformOwner"};
    plain.hInstance = GLBInstance;
    // After the first test the class exists already and this call fails; the result is ignored
    // because the first registration still serves.
    RegisterClassA(&plain);
    mOwner = CreateWindowExA(0, "DialogPlatformOwner", "owner", WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                             nullptr, nullptr, GLBInstance, nullptr);
  }
  void TearDown() override {
    DestroyWindow(mOwner);
    gSeen = nullptr;
    gAct = nullptr;
#ifndef _WIN32
    standin::setDialogHandler(nullptr);
#endif
  }

  // Runs the template; act() runs once from a timer while the dialog is open and shown.
  INT_PTR run(int number, std::function<void(HWND)> act) {
#ifndef _WIN32
    standin::setDialogHandler([](HWND) {});  // the timer acts, as on Windows
#endif
    gAct = std::move(act);
    // With no window the given timer number is ignored and a new one is made; the callback
    // receives it and uses it to stop the timer.
    SetTimer(nullptr, 0, 50, actOnDialog);
    // Returns only after EndDialog, with the value given there. Every action must therefore end
    // the dialog, and may capture the test's locals by reference.
    return DialogBoxParamA(GLBInstance, MAKEINTRESOURCEA(number), mOwner, platformDialog, 0);
  }

  int commands(int id, int code) {
    return static_cast<int>(std::count(mSeen.commands.begin(), mSeen.commands.end(), std::make_pair(id, code)));
  }

  Seen mSeen;
  HWND mOwner = nullptr;
};

std::string classOf(HWND dialog, int id) {
  // Stays empty if the control does not exist, so a wrong number shows up as a failed comparison.
  char name[64] = "";
  GetClassNameA(GetDlgItem(dialog, id), name, sizeof name);
  return name;
}

std::vector<int> checks(HWND dialog, std::initializer_list<int> ids) {
  std::vector<int> states;
  for (int id : ids) states.push_back(static_cast<int>(IsDlgButtonChecked(dialog, id)));
  return states;
}

}  // namespace

TEST_F(DialogPlatform, ControlsAnswerAsWindowsControlsDo) {
  // Starts at the opposite of what is expected, so the test fails if the action never ran.
  bool ownerEnabled = true;
  HWND parent = nullptr;
  std::vector<std::string> classes;
  std::vector<LRESULT> texts;
  std::vector<BOOL> enables;
  std::vector<std::vector<int>> suspend;
  int changesBefore = 0;
  INT_PTR result = run(DIALOG_MAILBOX, [&](HWND dialog) {
    ownerEnabled = IsWindowEnabled(mOwner) != FALSE;
    parent = GetParent(dialog);
    for (int id : {118, 3, IDC_USER_NAME, IDC_SUSPEND, IDOK})
      classes.push_back(classOf(dialog, id));
    EXPECT_EQ(IDC_USER_NAME, GetDlgCtrlID(GetDlgItem(dialog, IDC_USER_NAME)));
    EXPECT_TRUE(GetWindowLongPtrA(GetDlgItem(dialog, IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD);

    // Counted first, because filling the dialog may already have caused changes; only the
    // difference counts below.
    changesBefore = commands(IDC_USER_NAME, EN_CHANGE);
    const std::string long3000(3000, 'x');
    SetDlgItemTextA(dialog, IDC_USER_NAME, long3000.c_str());
    // Smaller than the text on purpose: WM_GETTEXT copies 2047 characters and a NUL and answers
    // 2047, while WM_GETTEXTLENGTH still answers the whole 3000.
    char buffer[2048];
    texts.push_back(SendDlgItemMessageA(dialog, IDC_USER_NAME, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)));
    texts.push_back(static_cast<LRESULT>(strlen(buffer)));
    texts.push_back(SendDlgItemMessageA(dialog, IDC_USER_NAME, WM_GETTEXTLENGTH, 0, 0));
    // The limit holds for typing, not for text set by the program, so all 16 characters of the
    // server name stay in spite of the 5.
    SendDlgItemMessageA(dialog, IDC_SERVER, EM_LIMITTEXT, 5, 0);
    SetDlgItemTextA(dialog, IDC_SERVER, "mail.example.org");
    texts.push_back(GetWindowTextLengthA(GetDlgItem(dialog, IDC_SERVER)));

    for (int i = 0; i < 2; ++i) {
      SendDlgItemMessageA(dialog, IDC_SUSPEND, BM_CLICK, 0, 0);
      suspend.push_back(checks(dialog, {IDC_SUSPEND}));
    }
    HWND box = GetDlgItem(dialog, IDC_SUSPEND);
    // EnableWindow answers whether the window was disabled before the call, and ShowWindow whether
    // it was visible. Each is called twice in the same direction so that both answers are seen.
    enables.push_back(EnableWindow(box, FALSE));
    enables.push_back(EnableWindow(box, FALSE));
    enables.push_back(IsWindowEnabled(box));
    enables.push_back(EnableWindow(box, TRUE));
    enables.push_back(ShowWindow(box, SW_HIDE));
    enables.push_back(ShowWindow(box, SW_HIDE));
    EndDialog(dialog, 42);
  });
  EXPECT_EQ(42, result);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(mOwner));
  // For a window with an owner and no parent, GetParent gives the owner.
  EXPECT_EQ(mOwner, parent);
  EXPECT_FALSE(IsWindow(mSeen.dialog));
  EXPECT_EQ((std::vector<std::string>{"Button", "Static", "Edit", "Button", "Button"}), classes);
  EXPECT_EQ((std::vector<LRESULT>{2047, 2047, 3000, 16}), texts);
  EXPECT_EQ(changesBefore + 1, commands(IDC_USER_NAME, EN_CHANGE));  // a single-line edit tells of WM_SETTEXT
  EXPECT_EQ((std::vector<std::vector<int>>{{BST_CHECKED}, {BST_UNCHECKED}}), suspend);
  EXPECT_EQ(2, commands(IDC_SUSPEND, BN_CLICKED));
  // Stops the test here if the action did not finish, since the lines below index the vector.
  ASSERT_EQ(6u, enables.size());
  EXPECT_EQ(FALSE, enables[0]);
  EXPECT_NE(FALSE, enables[1]);  // it was disabled already
  EXPECT_EQ(FALSE, enables[2]);
  EXPECT_NE(FALSE, enables[3]);
  EXPECT_NE(FALSE, enables[4]);  // it was visible
  EXPECT_EQ(FALSE, enables[5]);
  // The template's font reached the dialog procedure before WM_INITDIALOG.
  EXPECT_EQ((std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}), mSeen.order);
}

// A click on an automatic radio button clears the others of its group, but CheckDlgButton sets
// only the one named, which is how both come to be checked ({1, 1}). CheckRadioButton clears the
// whole range first and leaves {0, 1}.
TEST_F(DialogPlatform, AutoRadioButtonsOfOneGroup) {
  std::vector<std::vector<int>> states;
  run(DIALOG_ADVANCED, [&](HWND dialog) {
    states.push_back(checks(dialog, {IDC_POP2, IDC_POP3}));
    SendDlgItemMessageA(dialog, IDC_POP3, BM_CLICK, 0, 0);
    states.push_back(checks(dialog, {IDC_POP2, IDC_POP3}));
    SendDlgItemMessageA(dialog, IDC_POP2, BM_CLICK, 0, 0);
    states.push_back(checks(dialog, {IDC_POP2, IDC_POP3}));
    CheckDlgButton(dialog, IDC_POP3, BST_CHECKED);
    states.push_back(checks(dialog, {IDC_POP2, IDC_POP3}));
    CheckRadioButton(dialog, IDC_POP2, IDC_POP3, IDC_POP3);
    states.push_back(checks(dialog, {IDC_POP2, IDC_POP3}));
    EndDialog(dialog, 0);
  });
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}}), states);
}

TEST_F(DialogPlatform, ColourMessagesByKindOfControl) {
  std::vector<std::pair<int, UINT>> painted;
  run(DIALOG_MAILBOX, [&](HWND dialog) {
    // Drops the messages of the first paint, when the server field was still enabled.
    mSeen.colours.clear();
    // A disabled edit asks for its colours with WM_CTLCOLORSTATIC, not WM_CTLCOLOREDIT; the user
    // name field stays enabled to show the difference.
    EnableWindow(GetDlgItem(dialog, IDC_SERVER), FALSE);
    InvalidateRect(dialog, nullptr, TRUE);
    // UpdateWindow paints at once and does not wait for the message loop, so the colour messages
    // are recorded before the action goes on.
    UpdateWindow(dialog);
    for (HWND control : {GetDlgItem(dialog, 3), GetDlgItem(dialog, IDC_USER_NAME), GetDlgItem(dialog, IDC_SERVER),
                         GetDlgItem(dialog, IDC_SUSPEND), GetDlgItem(dialog, 118), GetDlgItem(dialog, IDOK)}) {
      InvalidateRect(control, nullptr, TRUE);
      UpdateWindow(control);
    }
    // Copied before the dialog closes, so that messages sent while closing cannot satisfy the
    // test.
    painted = mSeen.colours;
    EndDialog(dialog, 0);
  });
  const std::pair<int, UINT> expected[] = {
      {-2, WM_CTLCOLORDLG},         {3, WM_CTLCOLORSTATIC},   {IDC_USER_NAME, WM_CTLCOLOREDIT},
      {IDC_SERVER, WM_CTLCOLORSTATIC}, {IDC_SUSPEND, WM_CTLCOLORSTATIC}, {118, WM_CTLCOLORSTATIC},
      {IDOK, WM_CTLCOLORBTN}};
  // Only the presence of each pair is checked; order, repeats and further messages are left open.
  for (const auto& each : expected) {
    SCOPED_TRACE(each.first);
    EXPECT_NE(painted.end(), std::find(painted.begin(), painted.end(), each));
  }
}

TEST_F(DialogPlatform, OwnerDrawnListAndHeaderControl) {
  // Registers the header's window class, which must exist before a template naming it is opened.
  InitCommonControls();
  // The owner-drawn list keeps the pointers themselves as item data and not copies of the text, so
  // the array has to outlive the dialog; the draws are later matched by address.
  const char* const rows[] = {"first", "second", "third"};
  mSeen.atInit = [&](HWND dialog) {
    for (const char* row : rows)
      SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  };
  std::vector<LRESULT> results;
  char title[8] = "";
  size_t drawsAtAct = 0;
  run(DIALOG_MESSAGES, [&](HWND dialog) {
    // Taken before the calls below, which make the list draw again.
    drawsAtAct = mSeen.draws.size();
    auto list = [&](UINT message, WPARAM wParam) {
      return SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, message, wParam, 0);
    };
    results.push_back(list(LB_GETCURSEL, 0));
    results.push_back(list(LB_SETCURSEL, 1));
    results.push_back(list(LB_GETITEMDATA, 1) == reinterpret_cast<LRESULT>(rows[1]));
    // Answers the number of rows left, 2. The selected row 1 moves up with its text, so the next
    // question finds the selection at 0.
    results.push_back(list(LB_DELETESTRING, 0));
    results.push_back(list(LB_GETCURSEL, 0));
    // Clearing the selection answers LB_ERR although it succeeds.
    results.push_back(list(LB_SETCURSEL, static_cast<WPARAM>(-1)));
    results.push_back(list(LB_GETCURSEL, 0));
    results.push_back(list(LB_GETITEMDATA, 5));
    const char* names[] = {"To", "From"};
    for (const char* name : names) results.push_back(appendColumn(GetDlgItem(dialog, IDC_HEADER), name));
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMCOUNT, 0, 0));
    HDITEMA read;
    std::memset(&read, 0, sizeof read);
    read.mask = HDI_WIDTH | HDI_TEXT;
    read.pszText = title;
    // The size includes the closing NUL, so "From" comes back as "Fr".
    read.cchTextMax = 3;
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&read)));
    results.push_back(read.cxy);
    // One past the last column: the header answers FALSE.
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 2, reinterpret_cast<LPARAM>(&read)));
    EndDialog(dialog, 0);
  });
  EXPECT_EQ((std::vector<LRESULT>{LB_ERR, 1, 1, 2, 0, LB_ERR, LB_ERR, LB_ERR, 0, 1, 2, TRUE, 100, FALSE}), results);
  EXPECT_STREQ("Fr", title);
  // LB_SETCURSEL does not notify the dialog; only the user's own choice does.
  EXPECT_EQ(0, commands(IDC_MESSAGE_LIST, LBN_SELCHANGE));
  // Measured once before WM_INITDIALOG; every row drawn whole before the dialog was driven.
  EXPECT_EQ((std::vector<UINT>{WM_SETFONT, WM_MEASUREITEM, WM_INITDIALOG}), mSeen.order);
  ASSERT_GE(drawsAtAct, 3u);
  for (UINT row = 0; row < 3; ++row) {
    const DRAWITEMSTRUCT& draw = mSeen.draws[row];
    EXPECT_EQ(static_cast<UINT>(ODT_LISTBOX), draw.CtlType);
    EXPECT_EQ(static_cast<UINT>(IDC_MESSAGE_LIST), draw.CtlID);
    EXPECT_EQ(row, draw.itemID);
    EXPECT_TRUE(draw.itemAction & ODA_DRAWENTIRE);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(rows[row]), draw.itemData);
    EXPECT_EQ(0, draw.rcItem.left);
    // The list is not scrolled, so a row's top is its number times the row height.
    EXPECT_EQ(static_cast<LONG>(row) * (draw.rcItem.bottom - draw.rcItem.top), draw.rcItem.top);
  }
}

namespace {
// The order in which windows went, as "destroy" or "free" and the window's title; filled by the
// window procedure.
std::vector<std::string> gDestroyed;
LRESULT CALLBACK namedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_NCDESTROY) {
    char name[32] = "";
    // The title is read before the message goes on to DefWindowProcA, while the window still has
    // its text.
    GetWindowTextA(window, name, sizeof name);
    gDestroyed.push_back(std::string(message == WM_DESTROY ? "destroy " : "free ") + name);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

TEST_F(DialogPlatform, DestroyingAWindowTakesItsOwnedAndChildWindows) {
  static WNDCLASSA named = {0, namedProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "DialogPlatformNamed"};
  named.hInstance = GLBInstance;
  RegisterClassA(&named);
  gDestroyed.clear();
  HWND top = CreateWindowExA(0, "DialogPlatformNamed", "top", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, GLBInstance, nullptr);
  // For a child window the menu argument is its control number, which lets GetDlgItem find it in a
  // parent that is no dialog.
  HWND child = CreateWindowExA(0, "DialogPlatformNamed", "child", WS_CHILD, 0, 0, 10, 10, top,
                               reinterpret_cast<HMENU>(5), GLBInstance, nullptr);
  CreateWindowExA(0, "DialogPlatformNamed", "grandchild", WS_CHILD, 0, 0, 5, 5, child, reinterpret_cast<HMENU>(6),
                  GLBInstance, nullptr);
  // WS_POPUP with a parent argument makes an owned window, not a child; GetParent answers with the
  // owner all the same.
  HWND owned = CreateWindowExA(0, "DialogPlatformNamed", "owned", WS_POPUP, 0, 0, 10, 10, top, nullptr, GLBInstance, nullptr);
  EXPECT_EQ(top, GetParent(child));
  EXPECT_EQ(top, GetParent(owned));
  EXPECT_EQ(child, GetDlgItem(top, 5));
  EXPECT_EQ(5, GetDlgCtrlID(child));
  // A child window without a parent cannot be made, so nothing of it appears in the recorded
  // order.
  EXPECT_EQ(nullptr, CreateWindowExA(0, "DialogPlatformNamed", "orphan", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                                     GLBInstance, nullptr));
  EXPECT_TRUE(DestroyWindow(top));
  // Owned windows go first and completely. Then WM_DESTROY runs from the top window down to the
  // grandchild, and WM_NCDESTROY from the grandchild back up, so a parent is still there while its
  // children are freed.
  const std::vector<std::string> expected = {"destroy owned",      "free owned",      "destroy top", "destroy child",
                                             "destroy grandchild", "free grandchild", "free child",  "free top"};
  EXPECT_EQ(expected, gDestroyed);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(DialogPlatform, ClickedRowsRedrawAsAListBoxRedrawsThem) {
  InitCommonControls();
  const char* const rows[] = {"first", "second", "third"};
  mSeen.atInit = [&](HWND dialog) {
    for (const char* row : rows)
      SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  };
  size_t painted = 0;
  std::vector<LONG_PTR> styles;
  run(DIALOG_MESSAGES, [&](HWND dialog) {
    // The first paint alone: three whole rows and one focus draw, 4 in all.
    painted = mSeen.draws.size();
    for (int id : {IDC_MESSAGE_LIST, IDC_HEADER, IDC_PREVIEW})
      styles.push_back(GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE) & (WS_BORDER | WS_VSCROLL));
    styles.push_back(GetWindowLongPtrA(GetDlgItem(dialog, IDC_MESSAGE_LIST), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    HWND list = GetDlgItem(dialog, IDC_MESSAGE_LIST);
    // The height comes from the list, so that height + 2 falls in the second row whatever the
    // font; with rows of 16 the click is at 18.
    int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    for (int i = 0; i < 2; ++i) {  // the second row, clicked twice
      SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, height + 2));
      SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(2, height + 2));
    }
    SendDlgItemMessageA(dialog, IDC_PREVIEW, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("multi-line"));
    EndDialog(dialog, 0);
  });
  // A bordered control of a dialog has a client edge instead; a list's scroll bar comes
  // only when its rows need it.
  EXPECT_EQ((std::vector<LONG_PTR>{0, 0, WS_VSCROLL, WS_EX_CLIENTEDGE}), styles);
  // Each draw as row:action:state.
  std::vector<std::string> draws;
  // The state is a sum of bits: 17 is the focus (16) on a selected row (1).
  for (const DRAWITEMSTRUCT& draw : mSeen.draws)
    draws.push_back(std::to_string(draw.itemID) + ":" + std::to_string(draw.itemAction) + ":" +
                    std::to_string(draw.itemState));
  const std::vector<std::string> expected = {
      // The paint: each row whole (action 1), then the focus (4) of the list, which has it
      // from the start (state 16).
      "0:1:0", "1:1:0", "2:1:0", "0:4:16",
      // The first click: the focus off, the selection (2; selected 1), the focus on the row.
      "0:4:0", "1:2:1", "1:4:17",
      // The second click on the same row: the focus off and on again; EndDialog gives the
      // focus back to the owner, and the list takes its focus rectangle off.
      "1:4:1", "1:4:17", "1:4:1"};
  EXPECT_EQ(4u, painted);
  EXPECT_EQ(expected, draws);
  EXPECT_EQ(2, commands(IDC_MESSAGE_LIST, LBN_SELCHANGE));  // every click tells, even on the same row
  EXPECT_EQ(0, commands(IDC_PREVIEW, EN_CHANGE));          // a multi-line edit does not tell of WM_SETTEXT
}

TEST_F(DialogPlatform, DraggingAHeaderDividerNotifiesTheDialog) {
  InitCommonControls();
  int widthAfter = 0;
  run(DIALOG_MESSAGES, [&](HWND dialog) {
    HWND header = GetDlgItem(dialog, IDC_HEADER);
    const char* names[] = {"To", "From"};
    for (const char* name : names) appendColumn(header, name);
    // Adding the columns may notify as well; only the drag is to be compared.
    mSeen.notices.clear();
    // The pointer takes the first divider at x 100 and lets it go at 140.
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
    // The width follows the pointer from the point where it was pressed: 100 + (120 - 100) = 120,
    // then 140.
    SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 5));
    SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(140, 5));
    SendMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(140, 5));
    HDITEMA width;
    std::memset(&width, 0, sizeof width);
    // Only the width is asked for, so no text buffer is needed.
    width.mask = HDI_WIDTH;
    SendMessageA(header, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&width));
    widthAfter = width.cxy;
    EndDialog(dialog, 0);
  });
  EXPECT_EQ(140, widthAfter);
  // Each entry reads code, control number 145, column 0 and width. The tracking notices carry the
  // width under the pointer, and the change to 140 is announced only after tracking ends.
  const std::vector<std::string> expected = {
      "-306:145:0:100",  // HDN_BEGINTRACKA with the width the drag starts from
      "-308:145:0:120", "-308:145:0:140",  // HDN_TRACKA at each move
      "-307:145:0:140",  // HDN_ENDTRACKA
      "-300:145:0:140", "-301:145:0:140",  // HDN_ITEMCHANGINGA, HDN_ITEMCHANGEDA
      "-16:145"};        // NM_RELEASEDCAPTURE
  EXPECT_EQ(expected, mSeen.notices);
}
