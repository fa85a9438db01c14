// The controller and the main window's commands, menus, timer and exit, on the real window
// of each platform.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/pop_exec.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "tests/support/app_fixture.h"
#include "tests/support/message_pump.h"
#include "toolkit/dialog.h"
#include "ui/dialogs.h"

#ifndef _WIN32
#include "standin/recorder.h"
#endif

using Controller = zAppFixture;

namespace {

// Whether the shell still holds the main window's tray icon.
bool trayIconShown(HWND window) {
#ifdef _WIN32
  NOTIFYICONDATAA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = window;
  data.uID = TRAY_ICON_ID;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
#else
  return standin::tray().present && standin::tray().window == window;
#endif
}

}  // namespace

TEST_F(Controller, StartsWithItsDefaultsAndTheIdleLook) {
  zBOC* boc = controller();
  EXPECT_EQ(GLBBoc, boc);
  EXPECT_EQ(GLBMainWindow, mWindow.get());
  EXPECT_EQ(boc->mNumServers, 0);
  EXPECT_EQ(boc->mNextServerId, 1);
  EXPECT_EQ(boc->mFlags, 0x7C00);
  EXPECT_EQ(boc->mRetryPeriod, 60u);
  EXPECT_EQ(boc->mReminderPeriod, 600);
  EXPECT_EQ(boc->mReminderTime, 0);
  EXPECT_STREQ(boc->mReminderTune, "chimes.wav");
  EXPECT_EQ(title(), "Tarnwell");
  EXPECT_TRUE(mWindow->isVisible());
  EXPECT_GT(mWindow->mRowHeight, 0);
  std::string dir = GLBProgramDir;
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(mWindow->mHwnd, GCLP_HICON)),
            LoadIconA(GLBInstance, ICON_WINDOW_IDLE));
}

TEST_F(Controller, TraceSwitchOnTheCommandLine) {
  struct Case {
    const char* line;
    int traced;
  };
  const Case cases[] = {{"-dGfCpL", 1},  {"-dGfCpLmore", 1}, {"-dgfcpl", 0},
                        {" -dGfCpL", 0}, {"-dGfCp", 0},      {"", 0}};
  for (const Case& c : cases) {
    GLBTraceEnabled = 0;
    mWindow->passCommandLine(c.line);
    EXPECT_EQ(GLBTraceEnabled, c.traced) << c.line;
  }
  GLBTraceEnabled = 0;
}

TEST_F(Controller, SuspendCheckAndAcknowledgeCommands) {
  zMailServer* first = addMailbox("ann", "one.example");
  zMailServer* second = addMailbox("bob", "two.example");
  zBOC* boc = controller();

  mWindow->onCommand(CMD_SUSPEND_ALL, 0);
  EXPECT_TRUE(boc->mFlags & BOC_SUSPEND_ALL);
  mWindow->onCommand(CMD_CHECK_ALL, 0);
  EXPECT_EQ(first->mNextCheckTime, sNow - 1);
  EXPECT_EQ(second->mNextCheckTime, sNow - 1);
  timerTicks(3);
  EXPECT_EQ(first->mCheckState, CHECK_IDLE) << "nothing starts while all checking is suspended";
  mWindow->onCommand(CMD_SUSPEND_ALL, 0);
  EXPECT_FALSE(boc->mFlags & BOC_SUSPEND_ALL);

  boc->mCurrServer = 1;
  mWindow->onCommand(CMD_SUSPEND_THIS, 0);
  EXPECT_TRUE(second->mFlags & MAILBOX_SUSPENDED);
  mWindow->onCommand(CMD_SUSPEND_THIS, 0);
  EXPECT_FALSE(second->mFlags & MAILBOX_SUSPENDED);
  second->mNextCheckTime = sNow + 500;
  mWindow->onCommand(CMD_CHECK_THIS, 0);
  EXPECT_EQ(second->mNextCheckTime, sNow - 1);

  // Acknowledging one of two mailboxes with new mail keeps the new-mail look.
  first->mNewCount = 2;
  second->mNewCount = 1;
  boc->mFlags &= static_cast<uint16_t>(~BOC_SHOW_MESSAGE_BOX);
  boc->notifyNewMessages(first);
  ASSERT_EQ(title(), "2 new messages - Tarnwell");
  boc->mCurrServer = 1;
  mWindow->onCommand(CMD_ACKNOWLEDGE_THIS, 0);
  EXPECT_EQ(second->mNewCount, 0);
  EXPECT_EQ(title(), "2 new messages - Tarnwell");
  EXPECT_NE(boc->mReminderTime, 0);
  boc->mCurrServer = 0;
  mWindow->onCommand(CMD_ACKNOWLEDGE_THIS, 0);
  EXPECT_EQ(title(), "Tarnwell");
  EXPECT_EQ(boc->mReminderTime, 0);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(mWindow->mHwnd, GCLP_HICON)),
            LoadIconA(GLBInstance, ICON_WINDOW_IDLE));

  first->mNewCount = 4;
  mWindow->onCommand(CMD_ACKNOWLEDGE_ALL, 0);
  EXPECT_EQ(first->mNewCount, 0);
}

TEST_F(Controller, DeletingMailboxesAndTheLimitOfFifty) {
  zMailServer* first = addMailbox("ann", "one.example");
  addMailbox("bob", "two.example");
  first->saveSeenIds();
  ASSERT_TRUE(fileExists("uidl0001.tw"));
  controller()->mCurrServer = 0;
  mWindow->onCommand(CMD_DELETE_MAILBOX, 0);
  EXPECT_FALSE(fileExists("uidl0001.tw"));
  ASSERT_EQ(controller()->mNumServers, 1);
  EXPECT_STREQ(controller()->mpServers[0]->mpUserName, "bob");
  EXPECT_EQ(controller()->mpServers[1], nullptr);
  mWindow->onCommand(CMD_DELETE_MAILBOX, 0);
  EXPECT_EQ(controller()->mNumServers, 0);
  mWindow->onCommand(CMD_DELETE_MAILBOX, 0);
  EXPECT_EQ(controller()->mNumServers, 0);

  for (int i = 0; i < MAX_SERVERS; ++i) addMailbox("u", "s");
  zMailServer extra;
  controller()->addServer(&extra);
  EXPECT_EQ(controller()->mNumServers, MAX_SERVERS);
  EXPECT_NE(controller()->mpServers[MAX_SERVERS - 1], &extra);
}

// A dialog that cannot be made ends as a cancel: showDialog gives -1 with the count of open
// dialogs back where it was, and the controller adds and saves nothing.
TEST_F(Controller, DialogsThatCannotBeMadeChangeNothing) {
  EXPECT_EQ(showDialog(DlgSetup, 99, mWindow->mHwnd, 0), -1);
  EXPECT_EQ(GLBDialogDepth, 0);
#ifdef _WIN32
  // A module without the program's templates: every dialog of the controller fails to open.
  HINSTANCE own = GLBInstance;
  GLBInstance = GetModuleHandleA("kernel32.dll");
  mWindow->onCommand(CMD_NEW_MAILBOX, 0);
  mWindow->onCommand(CMD_PREFERENCES, 0);
  mWindow->onCommand(CMD_ABOUT, 0);
  GLBInstance = own;
  EXPECT_EQ(controller()->mNumServers, 0);
  EXPECT_EQ(controller()->mNextServerId, 1);
  EXPECT_FALSE(fileExists("Server.TW"));
  EXPECT_EQ(GLBDialogDepth, 0);
#endif
}

TEST_F(Controller, MenuStatesFollowTheSettings) {
  struct Case {
    const char* name;
    uint16_t flags;
    bool mailboxes;
    bool suspended;
    int32_t newCount;
    bool messages;
    bool hidden;
    std::vector<std::pair<UINT, UINT>> states;  // command, MF_CHECKED | MF_GRAYED bits
  };
  const Case cases[] = {
      {"defaults with one mailbox", 0x7C00, true, false, 1, true, false,
       {{CMD_SUSPEND_ALL, 0}, {CMD_CHECK_ALL, 0}, {CMD_ACKNOWLEDGE_ALL, MF_GRAYED}, {CMD_HIDE, 0},
        {CMD_SUSPEND_THIS, 0}, {CMD_CHECK_THIS, 0}, {CMD_ACKNOWLEDGE_THIS, 0}, {CMD_VIEW_MESSAGES, 0}}},
      {"all checking suspended", 0x8000, true, false, 0, false, false,
       {{CMD_SUSPEND_ALL, MF_CHECKED}, {CMD_CHECK_ALL, MF_GRAYED}, {CMD_ACKNOWLEDGE_ALL, 0},
        {CMD_CHECK_THIS, MF_GRAYED}, {CMD_ACKNOWLEDGE_THIS, MF_GRAYED}, {CMD_VIEW_MESSAGES, MF_GRAYED}}},
      {"no mailboxes", 0, false, false, 0, false, false, {{CMD_CHECK_ALL, MF_GRAYED}}},
      {"suspended mailbox, hidden window", 0, true, true, 0, false, true,
       {{CMD_SUSPEND_THIS, MF_CHECKED}, {CMD_CHECK_THIS, MF_GRAYED}, {CMD_HIDE, MF_CHECKED}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    controller()->mFlags = c.flags;
    zMailServer* mailbox = nullptr;
    if (c.mailboxes) {
      mailbox = addMailbox("ann", "one.example");
      if (c.suspended) mailbox->mFlags |= MAILBOX_SUSPENDED;
      mailbox->mNewCount = c.newCount;
      if (c.messages) mailbox->addMessageHeader("Subject: x\r\n");
    }
    if (c.hidden) mWindow->show(0);
    HMENU menu = LoadMenuA(GLBInstance, MAKEINTRESOURCEA(MENU_POPUPS));
    for (int popup = 0; popup < 3; ++popup) {
      HMENU items = GetSubMenu(menu, popup);
      mWindow->updateMenuState(items, popup == POPUP_MAILBOX ? mailbox : nullptr);
      for (const auto& expected : c.states) {
        UINT state = GetMenuState(items, expected.first, MF_BYCOMMAND);
        if (state == static_cast<UINT>(-1)) continue;  // this popup lacks the item
        EXPECT_EQ(state & (MF_CHECKED | MF_GRAYED), expected.second)
            << "popup " << popup << " command " << expected.first;
      }
    }
    DestroyMenu(menu);
    TearDown();
  }
  SetUp();
}

TEST_F(Controller, TimerTicksTheMailboxesAndTheReminder) {
  zMailServer* mailbox = addMailbox("ann", "127.0.0.1");
  mailbox->mPort = 1;
  mailbox->mNextCheckTime = sNow - 1;
  timerTicks(1);
  EXPECT_EQ(mailbox->mCheckState, CHECK_RUNNING);

  // The tune plays in the very second it falls due, then every period until acknowledged.
  zBOC* boc = controller();
  boc->mReminderPeriod = 600;
  boc->mReminderTime = static_cast<int32_t>(sNow + 10);
  sNow += 9;
  timerTicks(1);
  EXPECT_EQ(boc->mReminderTime, static_cast<int32_t>(sNow + 1));
  sNow += 1;
  timerTicks(1);
  EXPECT_EQ(boc->mReminderTime, static_cast<int32_t>(sNow + 600));
  boc->mReminderPeriod = 0;
  sNow += 600;
  timerTicks(1);
  EXPECT_EQ(boc->mReminderTime, 0) << "a period of 0 plays the tune once more, then ends";
}

TEST_F(Controller, HideCommandTogglesTheWindow) {
  mWindow->onCommand(CMD_HIDE, 0);
  EXPECT_FALSE(mWindow->isVisible());
  mWindow->onCommand(CMD_HIDE, 0);
  EXPECT_TRUE(mWindow->isVisible());
  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(mWindow->isVisible());
  mWindow->sendMessage(TRAY_CB_MESSAGE, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(mWindow->isVisible());
}

TEST_F(Controller, DoubleClicksOnARowAndBelowTheRows) {
  zMailServer* first = addMailbox("ann", "one.example");
  zMailServer* second = addMailbox("bob", "two.example");
  second->mFlags |= MAILBOX_SUSPENDED;
  first->mNewCount = 3;
  int row = mWindow->mRowHeight;
  mWindow->sendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(10, row + row / 2));
  EXPECT_EQ(controller()->mCurrServer, 1);
  EXPECT_FALSE(second->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(second->mNextCheckTime, sNow - 1);
  EXPECT_EQ(first->mNewCount, 3);
  mWindow->sendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(10, 2 * row + 1));
  EXPECT_EQ(first->mNewCount, 0) << "below the rows acknowledges all mail";
  EXPECT_EQ(controller()->mCurrServer, 1);
}

// A suspension the user lifts, from the menu or with a double click on the row, sends the
// next check to a fresh lookup of the name: the cached address may be the server that
// refused (a bad node of a round-robin name). Suspending keeps it.
TEST_F(Controller, LiftingASuspensionForgetsTheServerAddress) {
  const uint32_t kCached = 0x0A00000Au;
  zMailServer* mailbox = addMailbox("ann", "one.example");
  controller()->mCurrServer = 0;
  int row = mWindow->mRowHeight;
  struct Case {
    const char* name;
    std::function<void()> lift;
  } cases[] = {
      {"menu", [&] { mWindow->onCommand(CMD_SUSPEND_THIS, 0); }},
      {"double click", [&] { mWindow->sendMessage(WM_LBUTTONDBLCLK, 0, MAKELONG(10, row / 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mailbox->mServerAddress = kCached;
    mWindow->onCommand(CMD_SUSPEND_THIS, 0);
    ASSERT_TRUE(mailbox->mFlags & MAILBOX_SUSPENDED);
    EXPECT_EQ(mailbox->mServerAddress, kCached);
    c.lift();
    EXPECT_FALSE(mailbox->mFlags & MAILBOX_SUSPENDED);
    EXPECT_EQ(mailbox->mServerAddress, 0u);
  }
}

TEST_F(Controller, ExitStopsTheTimerSavesAndEndsTheLoop) {
  zMailServer* mailbox = addMailbox("ann", "one.example");
  mailbox->mpSeenIds->init("1 a\r\n.\r\n");
  HWND window = mWindow->mHwnd;
  mWindow->onCommand(CMD_EXIT, 0);
  EXPECT_EQ(mWindow->mpBOC, nullptr);
  EXPECT_EQ(GLBBoc, nullptr);
  EXPECT_EQ(readFile("uidl0001.tw"), "1 a\r\n.\r\n") << "the controller saved on its way out";
  EXPECT_TRUE(pumpUntilQuit());
  EXPECT_FALSE(IsWindow(window));
}

// Every way the program ends saves the same complete settings as Exit, the window's place
// among them, and takes the tray icon away while the window still exists.
TEST_F(Controller, EveryWayOfEndingSavesTheSameSettings) {
  struct Way {
    const char* name;
    std::function<void(HWND)> end;
  };
  const Way ways[] = {
      {"Exit", [](HWND w) { PostMessageA(w, WM_COMMAND, CMD_EXIT, 0); }},
      {"WM_CLOSE from another program", [](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }},
      // F4 pressed with Alt held: repeat count 1, scan code 0x3E, the context (Alt) bit.
      {"Alt+F4", [](HWND w) { PostMessageA(w, WM_SYSKEYDOWN, VK_F4, 0x203E0001); }},
      {"end of the Windows session",
       [](HWND w) {
         EXPECT_EQ(SendMessageA(w, WM_QUERYENDSESSION, 0, 0), TRUE);
         SendMessageA(w, WM_ENDSESSION, TRUE, 0);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    SetUp();
    GLBEncryptConfig = 0;
    zMailServer* ann = addMailbox("ann", "one.example");
    ann->mpSeenIds->init("1 a\r\n.\r\n");
    addMailbox("bob", "two.example")->mFlags |= MAILBOX_SUSPENDED;
    controller()->mFlags = 0x5C00;
    controller()->mRetryPeriod = 77;
    mWindow->setBounds(300, 220, 500, 160);
    HWND window = mWindow->mHwnd;
    ASSERT_TRUE(trayIconShown(window));
    ASSERT_TRUE(controller()->writeConfig());
    const std::string expected = readFile("Server.TW");
    std::remove("Server.TW");
    std::remove("uidl0001.tw");

    way.end(window);
    EXPECT_TRUE(pumpUntilQuit());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(mWindow->mpBOC, nullptr);
    std::string saved = readFile("Server.TW");
    EXPECT_EQ(saved, expected);
    EXPECT_NE(saved.find("\nB23552 0000000077\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nW0000000300 0000000220 0000000500 0000000160\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nSann,one.example,"), std::string::npos);
    EXPECT_NE(saved.find("\nSbob,two.example,"), std::string::npos);
    EXPECT_EQ(readFile("uidl0001.tw"), "1 a\r\n.\r\n");
    EXPECT_FALSE(trayIconShown(window)) << "the tray icon is gone";
    TearDown();
  }
  GLBEncryptConfig = 1;
  SetUp();
}

// The program's directory is the module's path up to its last backslash; a path that does
// not fit the buffer is cut and reported as Windows does, and is never taken whole.
TEST_F(Controller, ModulePathAndItsTruncation) {
  char path[1024] = "";
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(length, 4u);
  ASSERT_LT(length, sizeof path);
  EXPECT_EQ(std::strlen(path), length);
  const std::string whole = path;
  for (DWORD size : {length, length - 3, DWORD{1}}) {
    SCOPED_TRACE(size);
    char cut[1024];
    std::memset(cut, 'x', sizeof cut);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, size), size);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(cut, size - 1), whole.substr(0, size - 1));
#ifndef _WIN32
    // Windows since Vista ends the cut path with a NUL in the last place; Windows XP, and
    // Wine, leave it without one.
    EXPECT_EQ(cut[size - 1], '\0');
#endif
  }
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, length + 1), length);
  EXPECT_EQ(std::string(path), whole);
}

// Only F4 with Alt held closes the window; the class's own keys go on as before.
TEST_F(Controller, F4WithoutAltLeavesTheWindowOpen) {
  HWND window = mWindow->mHwnd;
  mWindow->postMessage(WM_SYSKEYDOWN, VK_F4, 0x003E0001);
  mWindow->postMessage(WM_KEYDOWN, VK_F4, 0x003E0001);
  pumpFor(100);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_NE(mWindow->mpBOC, nullptr);
}
