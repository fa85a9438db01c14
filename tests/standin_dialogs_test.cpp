// The stand-in's dialog manager and controls, driven as a user drives them, over the
// program's own templates with a dialog procedure of the test's own: what a dialog shows,
// the messages it gets and the results Windows would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "standin/dialog_driver.h"
#include "standin/recorder.h"
#include "tests/support/temp_dir.h"

namespace {

// Background colour that testDialog sets for every colour message it answers. The colour test
// compares it with what the controls recorded, so both sides must use this constant.
const COLORREF kGrey = RGB(192, 192, 192);

// What the test's dialog procedure saw.
struct Seen {
  // Holds only WM_SETFONT, WM_INITDIALOG and WM_MEASUREITEM, so paints and commands that come
  // later don't disturb a check of front() or back().
  std::vector<UINT> messages;  // in order, for the ones of interest
  LPARAM initParameter = 0;
  int initFocus = 0;  // the control number of the focus WM_INITDIALOG proposed
  std::vector<std::pair<int, int>> commands;  // control id, notification
  std::vector<std::pair<HWND, UINT>> colourMessages;
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<MEASUREITEMSTRUCT> measures;
  // Shallow copies: pitem still points at the sender's item and must not be followed once the
  // message has been answered.
  std::vector<NMHEADERA> notices;
  // Runs in step with notices, one entry for each. The width is read while the message is being
  // handled, because the copied notice keeps just the pointer; -1 stands for a notice without an
  // item.
  std::vector<int> noticeWidths;
  int nestedResult = 0;
};
// A dialog procedure has no argument for the test's own data, so it reaches the record through
// this pointer. SetUp sets it and TearDown clears it; testDialog uses it unchecked, so a dialog
// with that procedure may run only between the two.
Seen* gSeen = nullptr;

// Serves the outer dialog and the nested one alike, and both write into the same Seen. Recording
// and answering are split over two switches, so a message such as WM_SETFONT can be noted and
// still get the default answer.
INT_PTR CALLBACK testDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
    case WM_INITDIALOG:
    case WM_MEASUREITEM:
      gSeen->messages.push_back(message);
      break;
    default:
      break;
  }
  switch (message) {
    case WM_INITDIALOG:
      gSeen->initParameter = lParam;
      // For WM_INITDIALOG wParam is the window about to get the focus; returning TRUE below
      // accepts that proposal.
      gSeen->initFocus = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      return TRUE;
    case WM_MEASUREITEM:
      // The struct is copied but not changed, so the row height stays as proposed. The row test
      // therefore derives the height from rcItem and expects no fixed number.
      gSeen->measures.push_back(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return FALSE;
    case WM_COMMAND:
      // The low word of wParam is the control number and the high word the notification, so a
      // click on OK is stored as {IDOK, BN_CLICKED}.
      gSeen->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      // The control number becomes the result of DialogBoxParamA, which is how the tests tell OK
      // from Cancel.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      // The inner dialog runs its whole life inside this message: the outer WM_COMMAND returns
      // only after the inner one has ended. The inner dialog is given the outer one as its owner
      // and this same procedure.
      if (LOWORD(wParam) == IDC_ADVANCED)
        gSeen->nestedResult = static_cast<int>(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(DIALOG_ADVANCED),
                                                               dialog, testDialog, 0));
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      gSeen->colourMessages.push_back({reinterpret_cast<HWND>(lParam), message});
      SetBkColor(reinterpret_cast<HDC>(wParam), kGrey);
      // Colour messages are among the few whose answer a dialog procedure returns directly; the
      // brush goes back as the return value and TRUE would be taken for a brush handle.
      return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT& item = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      gSeen->draws.push_back(item);
      // The item data is the pointer that fillList added, not a copy of the text. ETO_OPAQUE fills
      // the whole row first, which also wipes an inversion left from an earlier draw.
      if (item.itemAction & ODA_DRAWENTIRE) {
        const char* text = reinterpret_cast<const char*>(item.itemData);
        ExtTextOutA(item.hDC, item.rcItem.left, item.rcItem.top, ETO_OPAQUE, &item.rcItem, text,
                    static_cast<UINT>(strlen(text)), nullptr);
      }
      // Inverting twice restores the row, so a change of selection needs just one inversion,
      // whether the row gains or loses it. A row drawn whole starts plain and is inverted only if
      // it is selected at that moment. A pure focus change is recorded but draws nothing.
      if ((item.itemAction & ODA_SELECT) || ((item.itemAction & ODA_DRAWENTIRE) && (item.itemState & ODS_SELECTED)))
        InvertRect(item.hDC, &item.rcItem);
      return TRUE;
    }
    case WM_NOTIFY: {
      NMHEADERA notice;
      // Zeroed first, so that a notice which is only an NMHDR ends up with a null pitem and gets
      // the width -1 below.
      std::memset(&notice, 0, sizeof notice);
      notice.hdr = *reinterpret_cast<NMHDR*>(lParam);
      // NM_RELEASEDCAPTURE brings a bare NMHDR; reading a full NMHEADERA from it would run past
      // the end of the sender's struct. The other notices expected here are header notices and
      // carry the larger struct.
      if (notice.hdr.code != NM_RELEASEDCAPTURE) notice = *reinterpret_cast<NMHEADERA*>(lParam);
      gSeen->notices.push_back(notice);
      gSeen->noticeWidths.push_back(notice.pitem != nullptr ? notice.pitem->cxy : -1);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test an empty record and a visible owner window. The owner matters beyond being a
// parent: several tests check that a modal dialog disables it and that it is enabled again
// afterwards.
class StandinDialogs : public testing::Test {
 protected:
  void SetUp() override {
    standin::resetRecordings();
    gSeen = &mSeen;
    static WNDCLASSA ownerClass = {0, ownerProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "StandinDialogOwner"};
    // The result is not looked at: from the second test in a process on, the class already exists,
    // registration fails and the first registration goes on serving. The class struct is the same
    // each time.
    RegisterClassA(&ownerClass);
    mOwner = CreateWindowExA(0, "StandinDialogOwner", "owner", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(mOwner);
    standin::resetRecordings();
    gSeen = nullptr;
  }

  // Runs a template with the test's procedure; handler() acts at each idle.
  INT_PTR run(int number, std::function<void(HWND)> handler, LPARAM parameter = 0) {
    // The handler is called again at later idles for as long as a dialog is open, so it has to end
    // the dialog at some point. It is called for nested dialogs too.
    standin::setDialogHandler(std::move(handler));
    // Blocks until the dialog has ended, which is why handlers can capture a test's locals by
    // reference. The result is the value given to EndDialog, or -1 if the dialog could not be
    // made.
    return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(number), mOwner, testDialog, parameter);
  }

  // Counts exact pairs of control and notification. Commands of a nested dialog are in the same
  // list and count as well.
  int notifications(int id, int code) {
    return static_cast<int>(std::count(mSeen.commands.begin(), mSeen.commands.end(), std::make_pair(id, code)));
  }

  Seen mSeen;
  HWND mOwner = nullptr;
};

// The list box stores these addresses as item data, so the strings must outlive the dialog, and
// the tests can compare pointers as well as text.
const char* const kRows[] = {"first row", "second row", "third row"};

// Adds the rows in order to an owner-drawn list that keeps the pointer passed with LB_ADDSTRING;
// LB_GETITEMDATA gives the same pointer back.
void fillList(HWND dialog) {
  for (const char* row : kRows)
    SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
}

}  // namespace

// Copies the state of the controls while the dialog is open and compares it after the dialog has
// gone, entry by entry in the template's order.
TEST_F(StandinDialogs, ControlsOfATemplateWithTheirPlacesAndTexts) {
  struct Expected {
    int id;
    const char* className;
    const char* text;
    // Edges in dialog units, not position and size: OK at {24, 196, 74, 210} is 50 units wide and
    // 14 high.
    RECT units;
  };
  // The order is part of the check, since entries are matched by index. The style checks further
  // down also count on it: index 7 is the password edit and index 16 is OK.
  const Expected expected[] = {
      {118, "Button", "Mailbox Owner", {8, 5, 236, 82}},  {3, "Static", "User name", {15, 21, 56, 33}},
      {IDC_USER_NAME, "Edit", "", {15, 35, 65, 47}},       {6, "Static", "@", {69, 36, 79, 47}},
      {4, "Static", "Server", {81, 21, 122, 33}},          {IDC_SERVER, "Edit", "", {81, 35, 195, 47}},
      {5, "Static", "Password", {18, 54, 59, 66}},         {IDC_PASSWORD, "Edit", "", {15, 64, 79, 76}},
      {7, "Static", "Sign in with", {88, 54, 148, 64}},
      {IDC_SIGN_IN_PASSWORD, "Button", "Password", {88, 64, 134, 76}},
      {IDC_SIGN_IN_OAUTH2, "Button", "OAuth2", {136, 64, 176, 76}},
      {IDC_SIGN_IN, "Button", "Sign in...", {180, 63, 230, 77}},
      {IDC_SUSPEND, "Button", "Suspend Checking", {13, 88, 103, 100}},
      {131, "Button", "Refused Certificate", {8, 106, 236, 190}},
      {IDC_REFUSED_CERT, "Static", "", {15, 118, 229, 170}},
      {IDC_TRUST_CERT, "Button", "Trust exactly this certificate", {15, 173, 215, 185}},
      {IDOK, "Button", "OK", {24, 196, 74, 210}},          {IDCANCEL, "Button", "Cancel", {94, 196, 144, 210}},
      {IDC_ADVANCED, "Button", "Advanced", {164, 196, 214, 210}},
      {-1, "Static", ICON_WINDOW_IDLE, {196, 86, 217, 104}},
  };
  std::vector<standin::ControlState> controls;
  std::string caption;
  // Four horizontal units and eight vertical units make one base unit, so after MapDialogRect
  // right and bottom hold the base width and height in pixels.
  RECT mapped = {0, 0, 4, 8};
  INT_PTR result = run(DIALOG_MAILBOX, [&](HWND dialog) {
    caption = standin::dialogCaption(dialog);
    controls = standin::dialogControls(dialog);
    MapDialogRect(dialog, &mapped);
    EndDialog(dialog, 7);
  });
  EXPECT_EQ(7, result);
  EXPECT_EQ("Mailbox Settings", caption);
  // Has to stop the test on a mismatch, because the loop runs over controls.size() and indexes
  // expected with it.
  ASSERT_EQ(std::size(expected), controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(expected[i].id, controls[i].id);
    EXPECT_EQ(expected[i].className, controls[i].className);
    EXPECT_EQ(expected[i].text, controls[i].text);
    EXPECT_EQ(expected[i].units.left, controls[i].units.left);
    EXPECT_EQ(expected[i].units.top, controls[i].units.top);
    EXPECT_EQ(expected[i].units.right, controls[i].units.right);
    EXPECT_EQ(expected[i].units.bottom, controls[i].units.bottom);
    EXPECT_TRUE(controls[i].visible && controls[i].enabled);
    EXPECT_NE(nullptr, controls[i].font);  // the template's font, given with WM_SETFONT
    if (expected[i].id != -1) {  // in pixels through the base units, rounded as MulDiv rounds
      // Adding half the divisor before dividing rounds to the nearest pixel. With a base width of
      // 6, for instance, left 15 gives (90 + 2) / 4 = 23, where plain division would give 22.
      EXPECT_EQ((expected[i].units.left * mapped.right + 2) / 4, controls[i].pixels.left);
      EXPECT_EQ((expected[i].units.top * mapped.bottom + 4) / 8, controls[i].pixels.top);
    }
  }
  EXPECT_EQ(static_cast<DWORD>(ES_PASSWORD | ES_AUTOHSCROLL),
            controls[7].style & (ES_PASSWORD | ES_AUTOHSCROLL));
  // The kinds of button are numbers in the low bits, not separate flags, so the style is masked
  // with BS_TYPEMASK and compared whole.
  EXPECT_EQ(static_cast<DWORD>(BS_DEFPUSHBUTTON), controls[16].style & BS_TYPEMASK);
  // WM_SETFONT reached the dialog procedure before WM_INITDIALOG.
  ASSERT_FALSE(mSeen.messages.empty());
  EXPECT_EQ(static_cast<UINT>(WM_SETFONT), mSeen.messages.front());
  EXPECT_EQ(static_cast<UINT>(WM_INITDIALOG), mSeen.messages.back());
}

TEST_F(StandinDialogs, InitialisedWithTheParameterAndEndedByEnterOrEscape) {
  struct Case {
    bool enter;
    INT_PTR result;
  };
  for (const Case& c : {Case{true, IDOK}, Case{false, IDCANCEL}}) {
    // Assigned in place, so gSeen goes on pointing at the record while the second case starts with
    // an empty one.
    mSeen = Seen();
    // Starts with the value the test does not want, so a handler that never ran would be noticed.
    bool ownerEnabledWhileOpen = true;
    HWND edit = nullptr;
    INT_PTR result = run(DIALOG_MAILBOX, [&](HWND dialog) {
      // The handle is kept beyond the dialog on purpose, to ask afterwards whether the window
      // still exists.
      edit = GetDlgItem(dialog, IDC_USER_NAME);
      ownerEnabledWhileOpen = IsWindowEnabled(mOwner) != FALSE;
      EXPECT_EQ(dialog, GetActiveWindow());
      EXPECT_EQ(mOwner, GetParent(dialog));
      c.enter ? standin::userPressEnter(dialog) : standin::userPressEscape(dialog);
    }, 1234);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(1234, mSeen.initParameter);
    EXPECT_EQ(IDC_USER_NAME, mSeen.initFocus);  // the first control a user can tab to
    EXPECT_FALSE(ownerEnabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(mOwner));
    EXPECT_TRUE(standin::openDialogs().empty());
    EXPECT_FALSE(IsWindow(edit));  // the controls went with the dialog
  }
}

// Browse gets two clicks, one from the mouse and one from Enter. The dialog stays open through
// both, since testDialog ends it only for OK and Cancel; the last Enter then ends it with IDOK.
TEST_F(StandinDialogs, EnterPressesThePushButtonThatHasTheFocus) {
  INT_PTR result = run(DIALOG_PREFERENCES, [&](HWND dialog) {
    standin::userClick(dialog, IDC_BROWSE);
    EXPECT_EQ(GetDlgItem(dialog, IDC_BROWSE), GetFocus());
    standin::userPressEnter(dialog);  // Browse again, not OK
    standin::userClick(dialog, IDC_PLAY_REMINDER);
    standin::userPressEnter(dialog);  // a check box is no push button: the default, OK
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(2, notifications(IDC_BROWSE, BN_CLICKED));
}

// Tries a template number and then a missing procedure, each expected to give -1. The empty
// message list speaks for the first call, as the second has no procedure that could record
// anything.
TEST_F(StandinDialogs, WhatCannotBeMadeFails) {
  EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(3), mOwner, testDialog, 0));
  EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(DIALOG_ABOUT), mOwner, nullptr, 0));
  EXPECT_TRUE(mSeen.messages.empty());
}

TEST_F(StandinDialogs, AHeaderControlNeedsTheCommonControls) {
  // Registering the common controls lasts for the whole process, so this test depends on what ran
  // before it. If a header window can already be made, the failing half can no longer be shown and
  // the test is skipped. The probe window is a child of mOwner and goes with it.
  if (CreateWindowExA(0, WC_HEADERA, "", WS_CHILD, 0, 0, 10, 10, mOwner, nullptr, nullptr, nullptr) != nullptr)
    GTEST_SKIP() << "the common controls were initialised earlier in this process";
  bool opened = false;
  // One control whose class is unknown makes the whole dialog fail, and the handler is never
  // reached.
  EXPECT_EQ(-1, run(DIALOG_MESSAGES, [&](HWND) { opened = true; }));
  EXPECT_FALSE(opened);
  // Counts WM_INITDIALOG alone, because messages sent before the failing control was reached may
  // already be in the list.
  EXPECT_EQ(0, std::count(mSeen.messages.begin(), mSeen.messages.end(), static_cast<UINT>(WM_INITDIALOG)));
  // A size that is off by one byte must be refused and must not register anything useful; the
  // proper call follows.
  INITCOMMONCONTROLSEX wrongSize = {sizeof(INITCOMMONCONTROLSEX) + 1, ICC_LISTVIEW_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&controls));
  EXPECT_EQ(IDCANCEL, run(DIALOG_MESSAGES, [&](HWND dialog) {
    opened = true;
    standin::userPressEscape(dialog);
  }));
  EXPECT_TRUE(opened);
}

// Needs two rounds of the handler. The first collects the messages of the first paint and disables
// the server edit; the second collects those of the repaint and reads the final state.
TEST_F(StandinDialogs, ColourMessagesByKindOfControl) {
  struct Case {
    int id;
    UINT message;
  };
  const Case cases[] = {
      {3, WM_CTLCOLORSTATIC},          {IDC_USER_NAME, WM_CTLCOLOREDIT}, {IDC_SUSPEND, WM_CTLCOLORSTATIC},
      {118, WM_CTLCOLORSTATIC},        {IDOK, WM_CTLCOLORBTN},           {-1, WM_CTLCOLORSTATIC},
      {IDC_SERVER, WM_CTLCOLORSTATIC},  // disabled
  };
  std::vector<std::pair<int, UINT>> seen;
  std::vector<standin::ControlState> controls;
  HBRUSH dialogBrush = nullptr;
  run(DIALOG_MAILBOX, [&](HWND dialog) {
    // Runs in both rounds and adds to seen, while the clear below keeps the first round's messages
    // from being added twice. The server edit thus appears as an edit and, once disabled, as a
    // static.
    for (const auto& answer : mSeen.colourMessages) seen.push_back({GetDlgCtrlID(answer.first), answer.second});
    mSeen.colourMessages.clear();
    // EnableWindow returns whether the window was disabled before. That is FALSE in the first
    // round, so the handler leaves and waits for the repaint; in the second round it is TRUE and
    // the handler goes on to the end.
    if (EnableWindow(GetDlgItem(dialog, IDC_SERVER), FALSE) == FALSE) return;  // painted again, disabled
    controls = standin::dialogControls(dialog);
    dialogBrush = standin::dialogBrush(dialog);
    EndDialog(dialog, 0);
  });
  EXPECT_EQ(reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), dialogBrush);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), std::make_pair(c.id, c.message)));
  }
  for (const standin::ControlState& control : controls) {
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), control.brush);
    EXPECT_EQ(kGrey, control.backColour);
  }
}

TEST_F(StandinDialogs, AutoRadioButtonsClearTheirGroupAndCheckBoxesToggle) {
  std::vector<std::vector<int>> states;
  // Gives the pair {POP2, POP3}, so each state below reads in that order.
  auto checks = [](HWND dialog) {
    return std::vector<int>{static_cast<int>(IsDlgButtonChecked(dialog, IDC_POP2)),
                            static_cast<int>(IsDlgButtonChecked(dialog, IDC_POP3))};
  };
  run(DIALOG_ADVANCED, [&](HWND dialog) {
    states.push_back(checks(dialog));
    standin::userClick(dialog, IDC_POP3);
    states.push_back(checks(dialog));
    standin::userClick(dialog, IDC_POP2);
    states.push_back(checks(dialog));
    CheckDlgButton(dialog, IDC_POP3, BST_CHECKED);  // a check set by the program clears nothing
    states.push_back(checks(dialog));
    // Unlike CheckDlgButton this clears the rest of the range, taking the pair from {1, 1} to {0,
    // 1}.
    CheckRadioButton(dialog, IDC_POP2, IDC_POP3, IDC_POP3);
    states.push_back(checks(dialog));
    EXPECT_FALSE(standin::userClick(dialog, 109));  // a group box takes no click
    EndDialog(dialog, 0);
  });
  // In order: as opened, after the click on POP3, after the click on POP2, after CheckDlgButton,
  // after CheckRadioButton.
  const std::vector<std::vector<int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(expected, states);
  // One click each. The checks set by CheckDlgButton and CheckRadioButton add no BN_CLICKED.
  EXPECT_EQ(1, notifications(IDC_POP2, BN_CLICKED));
  EXPECT_EQ(1, notifications(IDC_POP3, BN_CLICKED));

  std::vector<int> suspend;
  run(DIALOG_MAILBOX, [&](HWND dialog) {
    // Three clicks rather than two, so the box is seen to turn on, off and on again.
    for (int i = 0; i < 3; ++i) {
      standin::userClick(dialog, IDC_SUSPEND);
      suspend.push_back(standin::dialogControl(dialog, IDC_SUSPEND).check);
    }
    EndDialog(dialog, 0);
  });
  EXPECT_EQ((std::vector<int>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}), suspend);
  EXPECT_EQ(3, notifications(IDC_SUSPEND, BN_CLICKED));
}

TEST_F(StandinDialogs, ADisabledControlRefusesTheUser) {
  // Collects what EnableWindow returns, which is whether the window was disabled before the call:
  // FALSE for the first disabling, TRUE for the repeated one and TRUE for the enabling.
  std::vector<BOOL> previous;
  bool clicked = true, typed = true;
  run(DIALOG_MAILBOX, [&](HWND dialog) {
    HWND box = GetDlgItem(dialog, IDC_SUSPEND);
    previous.push_back(EnableWindow(box, FALSE));
    previous.push_back(EnableWindow(box, FALSE));
    clicked = standin::userClick(dialog, IDC_SUSPEND);
    // A click sent by the program rather than by the user; the disabled box must ignore it too, as
    // the check state and the count of notifications show.
    SendMessageA(box, BM_CLICK, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_USER_NAME), FALSE);
    typed = standin::userType(dialog, IDC_USER_NAME, "someone");
    EXPECT_EQ(0, standin::dialogControl(dialog, IDC_SUSPEND).check);
    EXPECT_FALSE(standin::dialogControl(dialog, IDC_SUSPEND).enabled);
    // Enabled again before it is hidden, so that the next refusal can come from the hiding alone.
    previous.push_back(EnableWindow(box, TRUE));
    ShowWindow(box, SW_HIDE);
    EXPECT_FALSE(standin::userClick(dialog, IDC_SUSPEND));  // hidden
    EXPECT_FALSE(standin::userClick(dialog, 4242));         // no such control
    EXPECT_FALSE(standin::userType(dialog, IDC_SUSPEND, "x"));  // not an edit
    EndDialog(dialog, 0);
  });
  EXPECT_EQ((std::vector<BOOL>{FALSE, TRUE, TRUE}), std::vector<BOOL>(previous.begin(), previous.end()));
  EXPECT_FALSE(clicked);
  EXPECT_FALSE(typed);
  EXPECT_EQ(0, notifications(IDC_SUSPEND, BN_CLICKED));
}

TEST_F(StandinDialogs, EditTextsAreCutAsWindowsCutsThem) {
  // Longer than the 2048 byte buffer but below the typing limit of 32767, so that only the copy is
  // cut and not the text in the control.
  const std::string long3000(3000, 'x');
  run(DIALOG_MAILBOX, [&](HWND dialog) {
    SetDlgItemTextA(dialog, IDC_USER_NAME, long3000.c_str());
    char buffer[2048];
    // Filled with a visible character, so the NUL found at index 2047 must have been written by
    // the call.
    std::memset(buffer, '?', sizeof buffer);
    // The size given includes the NUL but the result does not: 2048 bytes hold 2047 characters.
    EXPECT_EQ(2047, SendDlgItemMessageA(dialog, IDC_USER_NAME, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_EQ('\0', buffer[2047]);
    EXPECT_EQ(3000, GetWindowTextLengthA(GetDlgItem(dialog, IDC_USER_NAME)));
    EXPECT_EQ(3000, SendDlgItemMessageA(dialog, IDC_USER_NAME, WM_GETTEXTLENGTH, 0, 0));

    EXPECT_TRUE(standin::userType(dialog, IDC_SERVER, std::string(40000, 's')));  // typing stops at 32767
    EXPECT_EQ(32767, GetWindowTextLengthA(GetDlgItem(dialog, IDC_SERVER)));
    // The new limit does not shorten what is there; it acts on the next typing. That typing
    // replaces the old text and keeps the first five characters of the name, "mail.".
    SendDlgItemMessageA(dialog, IDC_SERVER, EM_LIMITTEXT, 5, 0);
    standin::userType(dialog, IDC_SERVER, "mail.example.org");
    EXPECT_EQ("mail.", standin::dialogControl(dialog, IDC_SERVER).text);
    SetDlgItemTextA(dialog, IDC_SERVER, "mail.example.org");  // the program's own text is not cut
    EXPECT_EQ("mail.example.org", standin::dialogControl(dialog, IDC_SERVER).text);

    standin::userType(dialog, IDC_PASSWORD, "secret");
    // The program reads the real text, whereas the driver's view of the control below shows what a
    // user would see, one asterisk for each of the six characters.
    GetDlgItemTextA(dialog, IDC_PASSWORD, buffer, sizeof buffer);
    EXPECT_STREQ("secret", buffer);
    EXPECT_EQ("******", standin::dialogControl(dialog, IDC_PASSWORD).text);
    // For a control that does not exist the result is 0 and the buffer becomes empty, so the
    // "secret" from the call before is not left standing.
    EXPECT_EQ(0u, GetDlgItemTextA(dialog, 4242, buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
    EndDialog(dialog, 0);
  });
  // The typed word counts as one change, not one for each character.
  EXPECT_EQ(1, notifications(IDC_PASSWORD, EN_CHANGE));
}

TEST_F(StandinDialogs, OwnerDrawnRowsAndTheirSelection) {
  // The messages template also holds a header control, so without this the dialog could not be
  // made.
  InitCommonControls();
  std::vector<std::vector<standin::PaintedCell>> rows, afterClick;
  std::vector<LRESULT> results;
  size_t drawsBeforeClick = 0;
  run(DIALOG_MESSAGES, [&](HWND dialog) {
    // The first round fills the list and leaves, since the rows are not painted until the handler
    // has returned. The placeholder pushed into rows marks the round as done and is replaced in
    // the next.
    if (rows.empty()) {
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETCURSEL, 0, 0));
      fillList(dialog);
      rows.push_back({});  // painted at the next round
      return;
    }
    if (drawsBeforeClick == 0) {
      rows = standin::listRowCells(dialog, IDC_MESSAGE_LIST);
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETITEMDATA, 1, 0));
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETCOUNT, 0, 0));
      // Doubles as the mark that the second round has run and as the index of the first draw
      // caused by the click.
      drawsBeforeClick = mSeen.draws.size();
      EXPECT_TRUE(standin::userSelectRow(dialog, IDC_MESSAGE_LIST, 1));
      EXPECT_FALSE(standin::userSelectRow(dialog, IDC_MESSAGE_LIST, 3));
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETCURSEL, 0, 0));
      afterClick = standin::listRowCells(dialog, IDC_MESSAGE_LIST);
      // Row 2 is selected, then row 0 is deleted. The deletion returns the 2 rows left, and the
      // selection follows its row up to index 1.
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_SETCURSEL, 2, 0));
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_DELETESTRING, 0, 0));
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETCURSEL, 0, 0));
      // Clearing the selection returns LB_ERR even though it succeeds, so this result is no sign
      // of failure.
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0));
      results.push_back(SendDlgItemMessageA(dialog, IDC_MESSAGE_LIST, LB_GETITEMDATA, 7, 0));
      EndDialog(dialog, 0);
    }
  });
  // Measured once, before WM_INITDIALOG, as an owner-drawn list box of fixed rows.
  ASSERT_EQ(1u, mSeen.measures.size());
  EXPECT_EQ(static_cast<UINT>(ODT_LISTBOX), mSeen.measures[0].CtlType);
  EXPECT_EQ(static_cast<UINT>(IDC_MESSAGE_LIST), mSeen.measures[0].CtlID);
  EXPECT_LT(std::find(mSeen.messages.begin(), mSeen.messages.end(), static_cast<UINT>(WM_MEASUREITEM)),
            std::find(mSeen.messages.begin(), mSeen.messages.end(), static_cast<UINT>(WM_INITDIALOG)));
  // The results in the order they were pushed: no selection at first, data of row 1, count 3, row
  // 1 after the click, then the answers to selecting, deleting, asking, clearing and a row out of
  // range.
  const LRESULT expected[] = {LB_ERR, reinterpret_cast<LRESULT>(kRows[1]), 3, 1, 2, 2, 1, LB_ERR, LB_ERR};
  EXPECT_EQ(std::vector<LRESULT>(std::begin(expected), std::end(expected)), results);
  // Every row drawn whole at the paint, in the list's client pixels, one row height apart.
  ASSERT_EQ(3u, rows.size());
  ASSERT_GE(drawsBeforeClick, 3u);
  for (size_t row = 0; row < 3; ++row) {
    const DRAWITEMSTRUCT& draw = mSeen.draws[row];
    EXPECT_EQ(static_cast<UINT>(ODA_DRAWENTIRE), draw.itemAction);
    EXPECT_EQ(row, draw.itemID);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(kRows[row]), draw.itemData);
    EXPECT_EQ(0u, draw.itemState);
    // The height is taken from the rectangle itself. With rows 16 pixels high, for example, row 2
    // must start at 32.
    EXPECT_EQ(static_cast<LONG>(row) * (draw.rcItem.bottom - draw.rcItem.top), draw.rcItem.top);
    ASSERT_EQ(1u, rows[row].size());
    EXPECT_EQ(kRows[row], rows[row][0].text);
  }
  // The click moved the focus to the row it selected and told the dialog; the selected row
  // shows its text with the inversion drawn over it, the others their text alone.
  ASSERT_GE(mSeen.draws.size(), drawsBeforeClick + 3);
  // Skips the first draw after the click and takes the second, which must be the selection of row
  // 1 with ODS_SELECTED as its whole state.
  const DRAWITEMSTRUCT& select = mSeen.draws[drawsBeforeClick + 1];
  EXPECT_EQ(1u, select.itemID);
  EXPECT_EQ(static_cast<UINT>(ODA_SELECT), select.itemAction);
  EXPECT_EQ(static_cast<UINT>(ODS_SELECTED), select.itemState);
  // Two cells: the text from the first paint and the InvertRect that testDialog added for
  // ODA_SELECT.
  ASSERT_EQ(2u, afterClick[1].size());
  EXPECT_EQ(standin::CellKind::Invert, afterClick[1][1].kind);
  EXPECT_EQ(1u, afterClick[0].size());
  EXPECT_EQ(1, notifications(IDC_MESSAGE_LIST, LBN_SELCHANGE));  // not for LB_SETCURSEL
}

TEST_F(StandinDialogs, HeaderColumnsAndADividerDrag) {
  InitCommonControls();
  std::vector<LRESULT> results;
  int widthAfter = 0;
  char title[8] = "";
  run(DIALOG_MESSAGES, [&](HWND dialog) {
    const char* names[] = {"To", "From"};
    for (int i = 0; i < 2; ++i) {
      HDITEMA item = {HDI_WIDTH | HDI_TEXT | HDI_FORMAT, 100 + 60 * i, const_cast<char*>(names[i]), nullptr,
                      static_cast<int>(strlen(names[i])), HDF_STRING, 0, 0, 0};
      // Index 9 lies beyond the end, so both columns are appended and the results are 0 and 1. The
      // widths are 100 and 160.
      results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item)));
    }
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMCOUNT, 0, 0));
    // Room for three characters with the NUL, although title is larger, so "From" must come back
    // as "Fr".
    HDITEMA read = {HDI_WIDTH | HDI_TEXT, 0, title, nullptr, 3, 0, 0, 0, 0};
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&read)));
    results.push_back(read.cxy);
    results.push_back(SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 2, reinterpret_cast<LPARAM>(&read)));
    EXPECT_TRUE(standin::userDragHeaderDivider(dialog, IDC_HEADER, 0, 140));
    EXPECT_FALSE(standin::userDragHeaderDivider(dialog, IDC_HEADER, 5, 140));
    // With HDI_WIDTH alone in the mask only cxy is asked for, so the text pointer can stay null.
    HDITEMA width = {HDI_WIDTH, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
    SendDlgItemMessageA(dialog, IDC_HEADER, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&width));
    widthAfter = width.cxy;
    EndDialog(dialog, 0);
  });
  EXPECT_EQ((std::vector<LRESULT>{0, 1, 2, TRUE, 160, FALSE}), results);
  EXPECT_STREQ("Fr", title);  // cut to cchTextMax with its NUL
  EXPECT_EQ(140, widthAfter);
  std::vector<UINT> codes;
  for (const NMHEADERA& notice : mSeen.notices) {
    codes.push_back(notice.hdr.code);
    EXPECT_EQ(static_cast<UINT_PTR>(IDC_HEADER), notice.hdr.idFrom);
    if (notice.hdr.code != NM_RELEASEDCAPTURE) {
      EXPECT_EQ(0, notice.iItem);
    }
  }
  // One completed drag gives this sequence once; the refused drag of column 5 adds nothing to it.
  EXPECT_EQ((std::vector<UINT>{HDN_BEGINTRACKA, HDN_TRACKA, HDN_ENDTRACKA, HDN_ITEMCHANGINGA, HDN_ITEMCHANGEDA,
                               NM_RELEASEDCAPTURE}),
            codes);
  // The start of the drag still reports the old width of 100, the later notices the new 140. The
  // last entry is the -1 of NM_RELEASEDCAPTURE and is left out.
  EXPECT_EQ((std::vector<int>{100, 140, 140, 140, 140}),
            std::vector<int>(mSeen.noticeWidths.begin(), mSeen.noticeWidths.end() - 1));
}

TEST_F(StandinDialogs, ANestedDialogDisablesTheOneThatOpenedIt) {
  bool outerEnabledInside = true, outerClickRefused = false, outerEnabledAfter = false;
  size_t openInside = 0;
  int rounds = 0;
  // One handler serves both dialogs and tells them apart by template. It is entered again while
  // its own click on Advanced is still running, and that inner call takes the first branch.
  INT_PTR result = run(DIALOG_MAILBOX, [&](HWND dialog) {
    if (standin::dialogTemplateId(dialog) == DIALOG_ADVANCED) {
      std::vector<HWND> open = standin::openDialogs();
      openInside = open.size();
      // The list is read with the outer dialog first, which the GetParent check below confirms.
      outerEnabledInside = IsWindowEnabled(open[0]) != FALSE;
      outerClickRefused = !standin::userClick(open[0], IDC_SUSPEND);
      EXPECT_EQ(open[0], GetParent(dialog));
      EXPECT_FALSE(IsWindowEnabled(mOwner));
      standin::userClick(dialog, IDOK);
      return;
    }
    // The counter is raised before the click, and the inner dialog does not touch it. The first
    // outer round opens the inner dialog, the second cancels the outer one.
    if (rounds++ == 0) {
      standin::userClick(dialog, IDC_ADVANCED);  // returns once the inner dialog has ended
      outerEnabledAfter = IsWindowEnabled(dialog) != FALSE;
      return;
    }
    standin::userClick(dialog, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(2u, openInside);
  EXPECT_FALSE(outerEnabledInside);
  EXPECT_TRUE(outerClickRefused);
  EXPECT_TRUE(outerEnabledAfter);
  // The inner dialog ended with OK and the outer with Cancel, so the two results cannot have been
  // mixed up.
  EXPECT_EQ(IDOK, mSeen.nestedResult);
  EXPECT_TRUE(IsWindowEnabled(mOwner));
}

namespace {
// Global because a timer callback gets no pointer to the test's data; the test sets it to 0 before
// starting the timer.
int gTicks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }
}  // namespace

TEST_F(StandinDialogs, TimersAndPostedMessagesGoOnWhileADialogIsOpen) {
  gTicks = 0;
  // A timer without a window has its number chosen by the system, so the returned value is needed
  // to stop it. Its ticks reach countTick through the dialog's own message loop.
  UINT_PTR timer = SetTimer(nullptr, 0, 10, countTick);
  int idles = 0;
  run(DIALOG_ABOUT, [&](HWND dialog) {
    ++idles;
    // The only way out of the dialog: if ticks did not arrive while it is open, it would never
    // end.
    if (gTicks >= 3) EndDialog(dialog, 0);
  });
  KillTimer(nullptr, timer);
  EXPECT_GE(gTicks, 3);
  EXPECT_GE(idles, 4);  // once shown, then after each tick
}

// Calls DialogBoxParamA directly, as run() would set a handler. The single IDCANCEL command shows
// that the cancel went through the dialog procedure.
TEST_F(StandinDialogs, WithoutAHandlerADialogIsCancelled) {
  EXPECT_EQ(IDCANCEL, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(DIALOG_PREFERENCES), mOwner, testDialog, 0));
  EXPECT_EQ(1, notifications(IDCANCEL, BN_CLICKED));
}

// testDialog has no case for closing, so the result can be IDCANCEL only because the button
// arrives as a WM_COMMAND.
TEST_F(StandinDialogs, TheCaptionsCloseButtonSendsCancel) {
  EXPECT_EQ(IDCANCEL, run(DIALOG_PREFERENCES, [](HWND dialog) { standin::userCloseCaption(dialog); }));
}

TEST_F(StandinDialogs, OpenFileDialogAnsweredCancelledAndRefused) {
  zTempDirectory directory;
  // Written by a relative name but chosen by its full path below, so the test counts on the new
  // directory being the current one.
  writeFile("ding.wav", "RIFF");
  const std::string chosen = directory.mPath + "/ding.wav";
  struct Case {
    DWORD structSize;
    DWORD bufferSize;
    bool answer;
    BOOL result;
    DWORD error;
    const char* file;
  };
  // A null file means the buffer is not compared with a fixed text. A cancel has error 0, which
  // tells it from a failure. In the fourth case "start.wav" with its NUL fills the 10 bytes
  // exactly, so it is the chosen path that does not fit.
  const Case cases[] = {
      {OPENFILENAME_SIZE_VERSION_400A, 260, true, TRUE, 0, nullptr},
      {sizeof(OPENFILENAMEA), 260, true, TRUE, 0, nullptr},
      {OPENFILENAME_SIZE_VERSION_400A, 260, false, FALSE, 0, "start.wav"},
      {OPENFILENAME_SIZE_VERSION_400A, 10, true, FALSE, FNERR_BUFFERTOOSMALL, nullptr},
      {OPENFILENAME_SIZE_VERSION_400A + 4, 260, true, FALSE, CDERR_STRUCTSIZE, "start.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structSize);
    // Clears the records of the case before, since exactly one dialog is expected below.
    standin::resetRecordings();
    bool ownerEnabled = true;
    standin::setOpenFileHandler([&](const standin::OpenFileRecord&, std::string* path) {
      ownerEnabled = IsWindowEnabled(mOwner) != FALSE;
      *path = chosen;
      return c.answer;
    });
    char file[260] = "start.wav";
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = c.structSize;
    dialog.hwndOwner = mOwner;
    dialog.lpstrFilter = "Wave Files (*.wav)\0*.wav\0All (*.*)\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = c.bufferSize;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE;
    EXPECT_EQ(c.result, GetOpenFileNameA(&dialog));
    EXPECT_EQ(c.error, CommDlgExtendedError());
    if (c.file != nullptr) {
      EXPECT_STREQ(c.file, file);
    }
    if (c.result) {
      EXPECT_EQ(chosen, file);
    }
    // A wrong struct size is refused before any dialog opens, so there is no record, and the
    // handler never looked at the owner.
    if (c.error == CDERR_STRUCTSIZE) {
      EXPECT_TRUE(standin::openFileDialogs().empty());
      continue;
    }
    EXPECT_FALSE(ownerEnabled);
    ASSERT_EQ(1u, standin::openFileDialogs().size());
    const standin::OpenFileRecord& record = standin::openFileDialogs()[0];
    // The length is given because the text holds NULs and would otherwise end at the first: 18 + 5
    // + 9 + 3 characters and four NULs make 39. The closing extra NUL of the list is not part of
    // the record.
    EXPECT_EQ(std::string("Wave Files (*.wav)\0*.wav\0All (*.*)\0*.*\0", 39), record.filter);
    EXPECT_EQ("start.wav", record.initialFile);
    // OFN_PATHMUSTEXIST 0x800, OFN_FILEMUSTEXIST 0x1000 and OFN_NOTESTFILECREATE 0x10000 together.
    EXPECT_EQ(0x11800u, record.flags);
  }
  EXPECT_TRUE(IsWindowEnabled(mOwner));
}

// As on Windows: without OFN_NOCHANGEDIR the folder the user browsed to becomes the current
// directory, after a chosen file and after a cancel alike; with it the directory stays.
TEST_F(StandinDialogs, OpenFileDialogMovesTheCurrentDirectoryUnlessAskedNotTo) {
  zTempDirectory directory;
  std::filesystem::create_directory("elsewhere");
  writeFile("elsewhere/ding.wav", "RIFF");
  // Taken from current_path(), like the value compared at the end of each case, so the two strings
  // are spelled the same way.
  const std::string home = std::filesystem::current_path().string();
  const std::string elsewhere = home + "/elsewhere";
  struct Case {
    DWORD flags;
    bool choose;
    std::string answer;
    std::string current;
  };
  // For a cancel the answer ends in a slash: it names the folder the user had browsed to, with no
  // file chosen.
  const Case cases[] = {
      {OFN_FILEMUSTEXIST, true, elsewhere + "/ding.wav", elsewhere},
      {OFN_FILEMUSTEXIST, false, elsewhere + "/", elsewhere},
      {OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR, true, elsewhere + "/ding.wav", home},
      {OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR, false, elsewhere + "/", home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + (c.flags & OFN_NOCHANGEDIR ? " kept" : " moved"));
    // The case before may have moved the current directory, so every case starts again from home.
    std::filesystem::current_path(home);
    standin::setOpenFileHandler([&](const standin::OpenFileRecord&, std::string* path) {
      *path = c.answer;
      return c.choose;
    });
    char file[260] = "";
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = mOwner;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.Flags = c.flags;
    EXPECT_EQ(GetOpenFileNameA(&dialog), c.choose ? TRUE : FALSE);
    EXPECT_EQ(std::filesystem::current_path().string(), c.current);
  }
  std::filesystem::current_path(home);
  // The handler holds references to the loop's locals, which are gone by now, so it must not stay
  // installed.
  standin::setOpenFileHandler(nullptr);
}

namespace {
// From the range for a window class's own messages, so countPosted can take it for the test's and
// nothing else's.
const UINT kPosted = WM_USER + 7;
int gPostedSeen = 0;
LRESULT CALLBACK countPosted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPosted) ++gPostedSeen;
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

TEST_F(StandinDialogs, MessageBoxesAndPopupMenusRunTheQueueFirst) {
  static WNDCLASSA counterClass = {0, countPosted, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "StandinCounter"};
  RegisterClassA(&counterClass);
  // A window apart from the owner and never shown; it exists to receive the posted messages.
  HWND counter = CreateWindowExA(0, "StandinCounter", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  gPostedSeen = 0;
  int countAtAnswer = -1;
  bool ownerEnabled = true;
  standin::setMessageBoxHandler([&](const standin::MessageBoxRecord&) {
    countAtAnswer = gPostedSeen;
    ownerEnabled = IsWindowEnabled(mOwner) != FALSE;
    return IDNO;
  });
  // Posted before the box is opened and not dispatched by the test, so a count of 1 when the
  // handler answers means the box ran the queue first.
  PostMessageA(counter, kPosted, 0, 0);
  EXPECT_EQ(IDNO, MessageBoxA(mOwner, "Unsuspend?", "Tarnwell", MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(1, countAtAnswer);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(mOwner));
  EXPECT_EQ(0, MessageBoxA(mOwner, "Stored.", "Tarnwell", MB_OK));  // IDNO is no answer of an OK box

  standin::setPopupHandler([&](const standin::PopupRecord&) {
    countAtAnswer = gPostedSeen;
    ownerEnabled = IsWindowEnabled(mOwner) != FALSE;
    // No item is chosen. TrackPopupMenu still returns TRUE, because without TPM_RETURNCMD its
    // result tells success and not the command.
    return 0u;
  });
  PostMessageA(counter, kPosted, 0, 0);
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(MENU_POPUPS));
  RECT none = {0, 0, 0, 0};
  EXPECT_TRUE(TrackPopupMenu(GetSubMenu(menu, POPUP_TRAY), TPM_RIGHTBUTTON, 10, 10, 0, mOwner, &none));
  // The counter was not reset after the message box, so the second posted message brings it to 2.
  EXPECT_EQ(2, countAtAnswer);
  EXPECT_TRUE(ownerEnabled);  // a menu loop takes the input but leaves its owner enabled
  // Destroys the submenu taken from it as well, so that handle needs no call of its own.
  DestroyMenu(menu);
  DestroyWindow(counter);
}
