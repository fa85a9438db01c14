// What the main window draws and offers, read back from the stand-in: the painted cells with
// their texts and colours, the popup menus, the tray icon and its callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "standin/recorder.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_pump.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGrey = RGB(100, 100, 100);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
// The back colour expected in every cell, text on rows and hint alike, so a change of the window's
// background shows up here first.
const COLORREF kBackground = RGB(192, 192, 192);

// The recordings are cleared before the window is set up, not after, so that what start-up itself
// leaves, such as the tray icon the tray test reads first, is still there for the test body.
class MainWindow : public zAppFixture {
 protected:
  void SetUp() override {
    standin::resetRecordings();
    zAppFixture::SetUp();
  }

  // The text cells of a fresh paint, in the order drawn.
  std::vector<standin::PaintedCell> paintedTexts() {
    // UpdateWindow paints at once but does nothing when no region is invalid, so the whole client
    // area is invalidated first. The record read back is then a complete paint, and with the fills
    // left out the cell indices in the tests count texts alone.
    mWindow->invalidate();
    UpdateWindow(mWindow->mHwnd);
    std::vector<standin::PaintedCell> texts;
    for (const standin::PaintedCell& cell : standin::lastPaint(mWindow->mHwnd))
      if (!cell.fill) texts.push_back(cell);
    return texts;
  }

  // Flattens each item to "id text" and a separator to "-", so that one vector comparison pins the
  // ids, the wording, the access keys marked by & and the order together.
  std::vector<std::string> popupCommands(const standin::PopupRecord& popup) {
    std::vector<std::string> texts;
    for (const standin::MenuItemState& item : popup.items)
      texts.push_back(item.separator ? "-" : std::to_string(item.id) + " " + item.text);
    return texts;
  }
};

}  // namespace

TEST_F(MainWindow, RowCellsTextsAndColours) {
  struct Case {
    const char* name;
    int32_t messages;
    int32_t newCount;
    bool suspended;
    bool suspendAll;
    int32_t dueIn;  // mNextCheckTime - now
    const char* counts;
    COLORREF countsColour;
    const char* countdown;
  };
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds, drawn as "1:2:05": only the seconds are
  // padded with a zero. The message count fills five places and the new count two. Zero and
  // negative times both read "now". Either kind of suspension turns the counts grey even with new
  // mail waiting, but only the mailbox's own replaces the countdown.
  const Case cases[] = {
      {"new mail", 123, 7, false, false, 3725, "  123( 7)", kRed, "1:2:05"},
      {"nothing new", 3, 0, false, false, 59, "    3( 0)", kBlack, "0:0:59"},
      {"due", 3, 0, false, false, 0, "    3( 0)", kBlack, "now"},
      {"overdue", 3, 0, false, false, -5, "    3( 0)", kBlack, "now"},
      {"suspended", 3, 1, true, false, 100, "    3( 1)", kGrey, "suspend"},
      {"all suspended: the countdown runs on", 3, 1, false, true, 61, "    3( 1)", kGrey, "0:1:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework has already run SetUp once, so the first pass sets up on top of that;
    // each later pass follows the TearDown at the end of the loop. Every case thus gets a fresh
    // mailbox list and cleared flags.
    SetUp();
    zMailServer* mailbox = addMailbox("bob", "mail.example");
    mailbox->mMessageCount = c.messages;
    mailbox->mNewCount = c.newCount;
    // The cast lets a negative offset work in 32-bit unsigned arithmetic: -5 becomes 4294967291,
    // and adding that wraps round to five seconds before now.
    mailbox->mNextCheckTime = sNow + static_cast<uint32_t>(c.dueIn);
    if (c.suspended) mailbox->mFlags |= MAILBOX_SUSPENDED;
    if (c.suspendAll) controller()->mFlags |= BOC_SUSPEND_ALL;
    // The field is written directly because paintedTexts invalidates the whole window, so the
    // repaint a call to setStatus would ask for is not needed.
    mailbox->mStatus = STATUS_CLOSED;
    std::vector<standin::PaintedCell> cells = paintedTexts();
    ASSERT_EQ(cells.size(), 4u);
    int h = mWindow->mRowHeight;
    struct Expected {
      LONG left, right;
      std::string text;
      COLORREF colour;
    };
    // The edges are literal pixels and hold at 96 DPI. The status ends at 450 only while the
    // client area is no wider than that; in a wider window its cell runs on to the edge. The
    // counts and the account share a colour, while the countdown and the status stay black.
    const Expected expected[] = {{0, 50, c.counts, c.countsColour},
                                 {50, 200, "bob@mail.example", c.countsColour},
                                 {200, 250, c.countdown, kBlack},
                                 {250, 450, "Connection Closed", kBlack}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(cells[i].text, expected[i].text);
      EXPECT_EQ(cells[i].textColour, expected[i].colour) << cells[i].text;
      EXPECT_EQ(cells[i].backColour, kBackground);
      EXPECT_EQ(cells[i].rect.left, expected[i].left);
      EXPECT_EQ(cells[i].rect.right, expected[i].right);
      EXPECT_EQ(cells[i].rect.top, 0);
      EXPECT_EQ(cells[i].rect.bottom, h);
      // ETO_OPAQUE fills the whole cell behind the text, so a shorter text covers a longer one
      // drawn before, and ETO_CLIPPED keeps a long text out of the next column.
      EXPECT_EQ(cells[i].options, static_cast<UINT>(ETO_CLIPPED | ETO_OPAQUE));
    }
    TearDown();
  }
  // Leaves a live fixture for the TearDown that the framework runs after the body, since the loop
  // has just torn down the last case's.
  SetUp();
}

TEST_F(MainWindow, UnreadBlockBelowTheRows) {
  zMailServer* first = addMailbox("ann", "one.example");
  addMailbox("bob", "two.example");
  first->addMessageHeader("From: Carol\r\nSubject: Lunch\r\n");
  first->mNewCount = 1;
  std::vector<standin::PaintedCell> cells = paintedTexts();
  // Two rows of four cells take indices 0 to 7, then come the heading and the two header lines.
  // The second mailbox has no new mail and adds nothing to the block.
  ASSERT_EQ(cells.size(), 11u);
  int h = mWindow->mRowHeight;
  EXPECT_EQ(cells[8].text, "Unread messages in mailbox ann@one.example");
  EXPECT_EQ(cells[8].textColour, kBlue);
  EXPECT_EQ(cells[8].rect.top, 2 * h);
  // Block lines are not held to a column: their right edge lies far beyond the window.
  EXPECT_EQ(cells[8].rect.right, 32000);
  EXPECT_EQ(cells[9].text, " From: Carol");
  EXPECT_EQ(cells[9].textColour, kBlack);
  EXPECT_EQ(cells[10].text, " Subject: Lunch");
  EXPECT_EQ(cells[10].rect.top, 4 * h);

  // A double click on the unread block counts as empty space: all mail is acknowledged.
  mWindow->sendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(5, 3 * h + 2));
  // The click's y of 3 * h + 2 falls on the " From: Carol" line, below both rows. With the new
  // count at zero the block goes too, which leaves the eight row cells.
  EXPECT_EQ(first->mNewCount, 0);
  EXPECT_EQ(paintedTexts().size(), 8u);
}

TEST_F(MainWindow, HintWithoutMailboxes) {
  std::vector<standin::PaintedCell> cells = paintedTexts();
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, "Add your first mailbox by Right Clicking anywhere and selecting New Mailbox...");
  EXPECT_EQ(cells[0].x, 0);
  EXPECT_EQ(cells[0].y, 0);
  EXPECT_EQ(cells[0].backColour, kBackground);
  EXPECT_EQ(cells[0].textColour, kBlack);
}

TEST_F(MainWindow, RightClicksOfferThePopupsWithTheirItems) {
  addMailbox("ann", "one.example");
  addMailbox("bob", "two.example");
  int h = mWindow->mRowHeight;
  // MAKELONG packs x into the low word and y into the high one. A y of h + 1 lies in the second
  // row, hence the current mailbox of index 1.
  mWindow->sendMessage(WM_RBUTTONDOWN, 0, MAKELONG(20, h + 1));
  ASSERT_EQ(standin::popups().size(), 1u);
  EXPECT_EQ(controller()->mCurrServer, 1);
  EXPECT_EQ(popupCommands(standin::popups()[0]),
            (std::vector<std::string>{"1010 &Check This Mailbox Now", "1007 &Suspend Checking This Mailbox",
                                      "1014 &Acknowledge New Mail", "1019 &View Messages",
                                      "1020 &Open Mail Program", "-",
                                      "1012 Suspend &All Checking", "1013 Configure This Mailbox...",
                                      "1009 Delete This Mailbox"}));
  RECT frame;
  GetWindowRect(mWindow->mHwnd, &frame);
  // The click is given in client coordinates and the popup opens in screen coordinates, so the
  // window's left edge and its frame width are added to the 20.
  EXPECT_EQ(standin::popups()[0].x, frame.left + 20 + GetSystemMetrics(SM_CXFRAME));

  mWindow->sendMessage(WM_RBUTTONDOWN, 0, MAKELONG(20, 5 * h));
  ASSERT_EQ(standin::popups().size(), 2u);
  EXPECT_EQ(controller()->mCurrServer, 1) << "a miss keeps the current mailbox";
  EXPECT_EQ(popupCommands(standin::popups()[1]),
            (std::vector<std::string>{"1006 Check &All Mailboxes Now", "1017 &Acknowledge All New Mail",
                                      "1012 &Suspend All Checking", "-", "1008 &New Mailbox...",
                                      "1015 &Hide"}));

  // A command chosen from a popup arrives as WM_COMMAND.
  standin::setPopupHandler([](const standin::PopupRecord&) { return CMD_SUSPEND_ALL; });
  mWindow->sendMessage(WM_RBUTTONDOWN, 0, MAKELONG(20, 5 * h));
  // The command may arrive only once messages are pumped, after the send has returned. The wait is
  // bounded, so the expectation below decides whether it came.
  pumpUntil([&] { return (controller()->mFlags & BOC_SUSPEND_ALL) != 0; }, 1000);
  EXPECT_TRUE(controller()->mFlags & BOC_SUSPEND_ALL);
}

TEST_F(MainWindow, TrayIconItsMenuAndTheShellRestarting) {
  const standin::TrayState& tray = standin::tray();
  ASSERT_TRUE(tray.present);
  EXPECT_EQ(tray.icon, ICON_TRAY_IDLE);
  EXPECT_EQ(tray.tip, "Tarnwell");
  EXPECT_EQ(tray.callbackMessage, static_cast<UINT>(TRAY_CB_MESSAGE));

  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_RBUTTONDOWN);
  ASSERT_EQ(standin::popups().size(), 1u);
  EXPECT_EQ(standin::popups()[0].items.size(), 11u);
  EXPECT_EQ(popupCommands(standin::popups()[0])[0], "1020 &Open Mail Program");
  EXPECT_EQ(GetForegroundWindow(), mWindow->mHwnd) << "the foreground switch lets a click elsewhere close it";
  // A depth above zero stands for an open dialog. The counter is global, so it is put back before
  // the test goes on.
  GLBDialogDepth = 1;
  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_RBUTTONDOWN);
  EXPECT_EQ(standin::popups().size(), 1u) << "no tray menu while a dialog is open";
  GLBDialogDepth = 0;

  // The tip is UTF-16, cut before a character that would not fit whole.
  std::u16string pairAtTheCut = std::u16string(126, u't') + u"\U0001F389";
  // 126 letters and a surrogate pair make 128 units, one more than the 127 the tip holds. Cutting
  // at 127 would leave half a pair, so the whole character goes.
  mWindow->setTrayTip(pairAtTheCut.c_str());
  EXPECT_EQ(tray.tip, std::string(126, 't'));
  mWindow->setTrayTip(u"Привет");
  EXPECT_EQ(tray.tip, "Привет");

  // A long tip keeps its first 127 characters.
  std::u16string longTip(140, u't');
  mWindow->setTrayTip(longTip.c_str());
  EXPECT_EQ(tray.tip, std::string(127, 't'));

  // Changed from the idle icon before the restart, so that the checks below tell a restored
  // current state from a return to the starting look.
  mWindow->setTrayIcon(ICON_TRAY_NEW_MAIL);
  standin::restartShell();
  EXPECT_FALSE(tray.present);
  pumpUntil([&] { return tray.present; }, 1000);
  EXPECT_TRUE(tray.present);
  EXPECT_EQ(tray.icon, ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(tray.tip, std::string(127, 't'));
}

TEST_F(MainWindow, EveryFifthTickRepaints) {
  // The ticks repaint the countdowns, which a mailbox's row has.
  addMailbox("ann", "one.example");
  // Settles the paint that adding the mailbox asked for; otherwise the window would count as
  // needing one before the first tick.
  UpdateWindow(mWindow->mHwnd);
  ASSERT_FALSE(standin::needsPaint(mWindow->mHwnd));
  timerTicks(4);
  EXPECT_FALSE(standin::needsPaint(mWindow->mHwnd));
  timerTicks(1);
  EXPECT_TRUE(standin::needsPaint(mWindow->mHwnd));
}

TEST_F(MainWindow, MinimisingHidesTheWindow) {
  mWindow->minimize();
  EXPECT_FALSE(mWindow->isVisible());
  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(mWindow->isVisible());
  EXPECT_EQ(GetForegroundWindow(), mWindow->mHwnd);
}

TEST_F(MainWindow, NotificationActionsInOrder) {
  zMailServer* mailbox = addMailbox("u", "mailhost");
  mailbox->mNewCount = 2;
  mailbox->mMessageCount = 5;
  // The box is recorded and answered within this call, so the look has already gone back to idle
  // when the checks below run.
  controller()->notifyNewMessages(mailbox);
  ASSERT_EQ(standin::messageBoxes().size(), 1u);
  const standin::MessageBoxRecord& box = standin::messageBoxes()[0];
  EXPECT_EQ(box.caption, "Tarnwell");
  EXPECT_EQ(box.owner, mWindow->mHwnd);
  EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  // Also a live reference: its size grows with later notifications, which the reminder check at
  // the end relies on.
  std::vector<standin::SoundRecord>& sounds = standin::sounds();
  ASSERT_EQ(sounds.size(), 2u);
  // The first record stops whatever is playing and waits for that; the second starts the wave
  // without holding up the caller.
  EXPECT_TRUE(sounds[0].stop);
  EXPECT_EQ(sounds[0].flags, static_cast<UINT>(SND_SYNC));
  EXPECT_EQ(sounds[1].name, "chimes.wav");
  EXPECT_EQ(sounds[1].flags, static_cast<UINT>(SND_ASYNC));
  // The box was answered: the idle look is back.
  EXPECT_EQ(standin::tray().icon, ICON_TRAY_IDLE);
  EXPECT_EQ(standin::tray().tip, "Tarnwell");
  EXPECT_EQ(standin::classIconName(mWindow->mHwnd), ICON_WINDOW_IDLE);

  // Without a wave file the warning beep sounds instead.
  zMailServer::replaceText(&mailbox->mpSoundFile, nullptr);
  mailbox->mNewCount = 1;
  // With no box to answer, nothing takes the new-mail look back, so the icon and the tip stay to
  // be checked. The cast is needed because ~ widens the flag to int.
  controller()->mFlags &= static_cast<uint16_t>(~BOC_SHOW_MESSAGE_BOX);
  controller()->notifyNewMessages(mailbox);
  ASSERT_EQ(standin::beeps().size(), 1u);
  EXPECT_EQ(standin::beeps()[0], static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(standin::tray().icon, ICON_TRAY_NEW_MAIL);
  EXPECT_EQ(standin::tray().tip, "1 new message - Tarnwell");
  EXPECT_EQ(standin::classIconName(mWindow->mHwnd), ICON_WINDOW_NEW_MAIL);

  // The reminder replays the tune, stopping what plays first.
  size_t before = sounds.size();
  // Moves the program's clock on instead of waiting. The mailbox's own sound file is null by now,
  // so the tune replayed does not come from that field.
  sNow += 600;
  timerTicks(1);
  ASSERT_EQ(sounds.size(), before + 2);
  EXPECT_TRUE(sounds[before].stop);
  EXPECT_EQ(sounds[before + 1].name, "chimes.wav");
}

// As on Windows, the stand-in gives a top-level window's restored place in workspace
// coordinates, counted from the work area below its task bar, and Alt+F4 reaches a window
// as a posted close command that a class with CS_NOCLOSE refuses.
TEST_F(MainWindow, StandInPlacementAndCloseAsOnWindows) {
  RECT workArea;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0));
  EXPECT_GT(workArea.top, 0) << "the task bar stands at the top";
  mWindow->setBounds(300, 220, 500, 160);
  WINDOWPLACEMENT placement;
  std::memset(&placement, 0, sizeof placement);
  // GetWindowPlacement requires the structure's length to be filled in before the call.
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(mWindow->mHwnd, &placement));
  EXPECT_EQ(placement.rcNormalPosition.left, 300 - workArea.left);
  EXPECT_EQ(placement.rcNormalPosition.top, 220 - workArea.top);
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  mWindow->minimize();
  ASSERT_TRUE(GetWindowPlacement(mWindow->mHwnd, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(placement.rcNormalPosition.top, 220 - workArea.top) << "the restored place, while minimised";

  // A window of a class that may not be closed.
  static std::vector<UINT> seen;
  // The window procedure below is a lambda without captures, as a plain function pointer requires,
  // so it can reach this list only because it is static. A static outlives the test body, hence
  // the clearing.
  seen.clear();
  WNDCLASSA noClose;
  std::memset(&noClose, 0, sizeof noClose);
  noClose.lpszClassName = "StandInNoClose";
  noClose.style = CS_NOCLOSE;
  noClose.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    seen.push_back(m);
    return DefWindowProcA(w, m, wp, lp);
  };
  RegisterClassA(&noClose);
  HWND kept = CreateWindowExA(0, "StandInNoClose", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(kept, nullptr);
  SendMessageA(kept, WM_SYSKEYDOWN, VK_F4, 0x203E0001);
  // A close command would be posted, not sent, so messages are pumped first; a count of zero taken
  // at once would prove nothing.
  pumpFor(50);
  EXPECT_TRUE(IsWindow(kept));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_SYSCOMMAND)), 0);
  // The system command's close is a WM_CLOSE, which destroys the window by default.
  SendMessageA(kept, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The class style stops the key's route only: a close command sent straight to the window still
  // goes through the default procedure, which turns it into one WM_CLOSE.
  EXPECT_FALSE(IsWindow(kept));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_CLOSE)), 1);
}
