// The main window: construction, messages, commands, menus and painting.
#include "app/main_window.h"

#include <cstdio>
#include <cstring>

#include "app/boc.h"
#include "core/charsets.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/mail_server.h"
#include "core/summary_lines.h"
#include "core/wide_text.h"
#include "net/socket_startup.h"
#include "platform/globals.h"
#include "resources/resource_ids.h"
#include "toolkit/cell_text.h"
#include "toolkit/dialog.h"
#include "toolkit/dpi.h"
#include "toolkit/scoped_gdi.h"

zMainWindow* GLBMainWindow = nullptr;

namespace {

const COLORREF kGrey = RGB(192, 192, 192);
const COLORREF kDimmed = RGB(100, 100, 100);
const COLORREF kNewMail = RGB(255, 0, 0);
const COLORREF kHeading = RGB(0, 0, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const char kHint[] = "Add your first mailbox by Right Clicking anywhere and selecting New Mailbox...";

void setCheck(HMENU menu, UINT command, bool checked) {
  CheckMenuItem(menu, command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void setGrey(HMENU menu, UINT command, bool grey) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

// The program's own text in UTF-16, in out of WORK_AREA_SIZE units; its length.
int32_t systemText(const char* bytes, WCHAR* out) {
  zWideText text(out, WORK_AREA_SIZE);
  appendSystemText(&text, bytes);
  return text.finish();
}

// The window's size at 96 DPI before the settings give it the size it last had.
const int kFirstWidth = 420, kFirstHeight = 130;

}  // namespace

zMainWindow::zMainWindow(HWND parent)
    : zWindow(), mTickCount(0), mpBOC(nullptr), mRowHeight(0), mDpi(BASE_DPI), mTaskbarCreated(0),
      mPaintArea(), mPaintedUnreadBlock(0) {
  GLBMainWindow = this;
  createWindow("", 250, 200, kFirstWidth, kFirstHeight, WS_POPUP | WS_CAPTION | WS_THICKFRAME, parent);
  mDpi = windowDpi(mHwnd);
  if (mDpi != BASE_DPI) setSize(scaled(kFirstWidth), scaled(kFirstHeight));
  setClassIcon(ICON_WINDOW_IDLE);
  setMenuResource(MENU_BAR);
  makeFonts();
  mpBOC = new zBOC(this);
  show(1);
  setTitle(GLBProductName);
  mTickCount = 0;
  setTimer(MAIN_TIMER_PERIOD, MAIN_TIMER_ID);
  // A restarted shell announces itself with this message; the tray icon is then put back.
  mTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  addTrayIcon(ICON_TRAY_IDLE, nullptr);
  setTip(GLBProductName);
}

zMainWindow::~zMainWindow() {
  // Every way of closing runs the exit sequence while the window exists; an object deleted
  // with its window still there runs it here.
  if (mpBOC != nullptr) shutdown();
  if (mHwnd != nullptr) removeTrayIcon();
  if (dialogFont() == mFont) setDialogFont(nullptr, BASE_DPI);
  if (GLBMainWindow == this) GLBMainWindow = nullptr;
}

int zMainWindow::scaled(int length) const { return scaledToDpi(length, mDpi); }
int zMainWindow::unscaled(int length) const { return unscaledFromDpi(length, mDpi); }

void zMainWindow::makeFonts() {
  int32_t width = scaled(5), height = scaled(14);
  mRowHeight = static_cast<int16_t>(setFont("Arial", &width, &height));
  if (mRowHeight <= 0) mRowHeight = 1;
  setDialogFont(mFont, mDpi);
}

void zMainWindow::passCommandLine(const char* text) {
  if (mpBOC != nullptr) mpBOC->parseCommandLine(text);
}

void zMainWindow::setTitle(const char* text) {
  WCHAR wide[WORK_AREA_SIZE];
  systemText(text, wide);
  setText(wide);
}

void zMainWindow::setTip(const char* text) {
  WCHAR wide[WORK_AREA_SIZE];
  systemText(text, wide);
  setTrayTip(wide);
}

void zMainWindow::setTimer(UINT period, UINT_PTR id) {
  if (period > 0)
    SetTimer(mHwnd, id, period, nullptr);
  else
    KillTimer(mHwnd, id);
}

bool zMainWindow::deferExitWhileBusy() {
  // Leaving from inside a check's notification (its message box is open) would free the
  // controller under the notification; the exit waits until the notification returns.
  if (mpBOC == nullptr || !mpBOC->isBusy()) return false;
  setTimer(0, MAIN_TIMER_ID);
  mpBOC->mExitPending = 1;
  return true;
}

void zMainWindow::shutdown() {
  setTimer(0, MAIN_TIMER_ID);
  delete mpBOC;
  mpBOC = nullptr;
  cleanupSockets();
}

int zMainWindow::rowAt(LPARAM lParam) const {
  if (mpBOC == nullptr || mRowHeight <= 0) return -1;
  int row = static_cast<int>(HIWORD(lParam)) / mRowHeight;
  return row < mpBOC->mNumServers ? row : -1;
}

LRESULT zMainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Alt+F4, the system's close and a close from another program end the program as Exit
    // does: the settings are saved while the window, and with it its place, still exists.
    case WM_CLOSE:
      if (deferExitWhileBusy()) return 0;
      if (mpBOC != nullptr) shutdown();
      return zWindow::handleMessage(message, wParam, lParam);
    case WM_DESTROY:
      if (mpBOC != nullptr && !mpBOC->isBusy()) shutdown();
      // The shell keeps an icon whose window is gone: it goes while the window is here.
      removeTrayIcon();
      PostQuitMessage(0);
      return 0;
    // The session ends after this message returns, and the process with it.
    case WM_ENDSESSION:
      if (!wParam) return 0;
      if (mpBOC != nullptr && mpBOC->isBusy()) {
        mpBOC->writeConfig();
        removeTrayIcon();
        return 0;
      }
      if (mpBOC != nullptr) shutdown();
      DestroyWindow(mHwnd);
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) show(0);
      return 0;
    // Connections made before the sleep are dead or about to be: the checks start afresh.
    case WM_POWERBROADCAST:
      if ((wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) && mpBOC != nullptr)
        mpBOC->checkSoonAfterNetworkChange();
      return TRUE;
    case WM_PAINT: {
      ScopedPaint dc(mHwnd);
      paint(dc, dc.area());
      return 0;
    }
    // Moved to a monitor of another scale, or the scale changed: the fonts and rows follow,
    // in the rectangle Windows suggests for the new DPI.
    case WM_DPICHANGED: {
      mDpi = LOWORD(wParam);
      makeFonts();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested != nullptr)
        SetWindowPos(mHwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      invalidate();
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(mHwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      return 1;
    }
    case WM_COMMAND:
      return onCommand(LOWORD(wParam), HIWORD(wParam));
    case MSG_FINISH_ENDED_CHECKS:
      if (mpBOC != nullptr) mpBOC->finishEndedChecks();
      return 0;
    case WM_TIMER:
      if (mpBOC != nullptr) mpBOC->tick(static_cast<uint32_t>(wParam));
      // The countdowns' column alone: nothing else changes with the clock.
      if (++mTickCount >= REPAINT_TICKS) {
        int rows = mpBOC != nullptr ? mpBOC->mNumServers : 0;
        RECT countdowns = {scaled(CELL_ACCOUNT_RIGHT), 0, scaled(CELL_NEXT_CHECK_RIGHT), rows * mRowHeight};
        if (rows > 0) InvalidateRect(mHwnd, &countdowns, FALSE);
        mTickCount = 0;
      }
      return 0;
    case WM_INITMENU:
      updateMenuState(GetMenu(mHwnd), nullptr);
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (mpBOC == nullptr) return 0;
      int row = rowAt(lParam);
      if (row < 0) {
        mpBOC->acknowledgeAll();
        return 0;
      }
      mpBOC->mCurrServer = static_cast<int16_t>(row);
      zMailServer* mailbox = mpBOC->mpServers[row];
      mailbox->liftSuspension();
      mailbox->mNextCheckTime = currentTime() - 1;
      return 0;
    }
    case WM_RBUTTONDOWN: {
      int row = rowAt(lParam);
      if (row >= 0) mpBOC->mCurrServer = static_cast<int16_t>(row);
      popupAtClient(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)),
                    row >= 0 ? POPUP_MAILBOX : POPUP_WINDOW);
      return 0;
    }
    case TRAY_CB_MESSAGE:
      if (LOWORD(lParam) == WM_LBUTTONDBLCLK) {
        onCommand(CMD_HIDE, 0);
      } else if (LOWORD(lParam) == NIN_BALLOONUSERCLICK && mpBOC != nullptr) {
        mpBOC->openMailProgram(nullptr);
      } else if (LOWORD(lParam) == WM_RBUTTONDOWN && GLBDialogDepth == 0) {
        POINT cursor;
        GetCursorPos(&cursor);
        // Taking the foreground first, and the empty command after, make a click elsewhere
        // dismiss the menu.
        SetForegroundWindow(mHwnd);
        popupAt(cursor.x, cursor.y, POPUP_TRAY);
        postMessage(WM_COMMAND, 0, 0);
      }
      return 0;
    default:
      if (mTaskbarCreated != 0 && message == mTaskbarCreated) {
        restoreTrayIcon();
        return 0;
      }
      return zWindow::handleMessage(message, wParam, lParam);
  }
}

int32_t zMainWindow::onCommand(uint16_t command, uint16_t code) {
  (void)code;
  zMailServer* current = mpBOC != nullptr ? mpBOC->currentServer() : nullptr;
  if (mpBOC == nullptr && command != CMD_EXIT && command != CMD_EXIT_KEY && command != CMD_HIDE)
    return 0;
  switch (command) {
    case CMD_EXIT:
    case CMD_EXIT_KEY:
      if (deferExitWhileBusy()) return 0;
      shutdown();
      postMessage(WM_CLOSE, 0, 0);
      return 0;
    case CMD_ABOUT:
      mpBOC->showAbout();
      return 0;
    case CMD_PREFERENCES:
      mpBOC->editPreferences();
      return 0;
    case CMD_CHECK_ALL:
      mpBOC->checkAllNow();
      return 0;
    case CMD_SUSPEND_THIS:
      mpBOC->toggleSuspendCurrent();
      return 0;
    case CMD_NEW_MAILBOX:
      mpBOC->newServer();
      return 0;
    case CMD_DELETE_MAILBOX:
      mpBOC->deleteServer(mpBOC->mCurrServer);
      return 0;
    case CMD_CHECK_THIS:
      if (current != nullptr) current->mNextCheckTime = currentTime() - 1;
      return 0;
    case CMD_SUSPEND_ALL:
      mpBOC->toggleSuspendAll();
      return 0;
    case CMD_CONFIGURE_MAILBOX:
      mpBOC->editCurrentServer();
      return 0;
    case CMD_ACKNOWLEDGE_THIS:
      mpBOC->acknowledgeCurrent();
      return 0;
    case CMD_HIDE:
      if (isVisible()) {
        show(0);
      } else {
        show(1);
        restore();
        SetForegroundWindow(mHwnd);
      }
      return 0;
    case CMD_ACKNOWLEDGE_ALL:
      mpBOC->acknowledgeAll();
      return 0;
    case CMD_VIEW_MESSAGES:
      mpBOC->viewCurrentMessages();
      return 0;
    // From a mailbox's menu, that mailbox's; from the tray's, the one whose mail was told last.
    case CMD_OPEN_MAIL_PROGRAM:
      mpBOC->openMailProgram(mLastPopup == POPUP_MAILBOX ? current : nullptr);
      return 0;
    default:
      return 0;
  }
}

void zMainWindow::updateMenuState(HMENU menu, zMailServer* mailbox) {
  if (menu == nullptr || mpBOC == nullptr) return;
  bool suspendAll = (mpBOC->mFlags & BOC_SUSPEND_ALL) != 0;
  setCheck(menu, CMD_SUSPEND_ALL, suspendAll);
  setGrey(menu, CMD_CHECK_ALL, mpBOC->mNumServers == 0 || suspendAll);
  setGrey(menu, CMD_ACKNOWLEDGE_ALL, (mpBOC->mFlags & BOC_SHOW_MESSAGE_BOX) != 0);
  setCheck(menu, CMD_HIDE, !isVisible());
  if (mailbox == nullptr) return;
  bool suspended = (mailbox->mFlags & MAILBOX_SUSPENDED) != 0;
  setCheck(menu, CMD_SUSPEND_THIS, suspended);
  setGrey(menu, CMD_CHECK_THIS, suspended || suspendAll);
  setGrey(menu, CMD_ACKNOWLEDGE_THIS, mailbox->mNewCount <= 0);
  setGrey(menu, CMD_VIEW_MESSAGES, mailbox->mMessages.mCount == 0);
}

void zMainWindow::popupAt(int x, int y, int index) {
  HMENU menu = LoadMenuA(GLBInstance, MAKEINTRESOURCEA(MENU_POPUPS));
  HMENU popup = GetSubMenu(menu, index);
  mLastPopup = index;
  updateMenuState(popup, mpBOC != nullptr ? mpBOC->currentServer() : nullptr);
  RECT none = {0, 0, 0, 0};
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, x, y, 0, mHwnd, &none);
  DestroyMenu(menu);
}

void zMainWindow::popupAtClient(int x, int y, int index) {
  RECT window;
  GetWindowRect(mHwnd, &window);
  int16_t screenX = static_cast<int16_t>(x + window.left + GetSystemMetrics(SM_CXFRAME));
  int16_t screenY = static_cast<int16_t>(y + window.top + GetSystemMetrics(SM_CYFRAME) +
                                         GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION));
  popupAt(screenX, screenY, index);
}

bool zMainWindow::inPaintArea(int left, int top, int right, int bottom) const {
  return left < mPaintArea.right && right > mPaintArea.left && top < mPaintArea.bottom && bottom > mPaintArea.top;
}

void zMainWindow::fillLightGrey(HDC dc, int left, int top, int right, int bottom) {
  if (!inPaintArea(left, top, right, bottom)) return;
  RECT area = {left, top, right, bottom};
  FillRect(dc, &area, reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
}

void zMainWindow::paintCell(HDC dc, int left, int right, int y, COLORREF colour, const char* text) {
  WCHAR wide[WORK_AREA_SIZE];
  int32_t length = systemText(text, wide);
  paintCell(dc, left, right, y, colour, wide, length);
}

void zMainWindow::paintCell(HDC dc, int left, int right, int y, COLORREF colour, const WCHAR* text,
                            int32_t length) {
  if (!inPaintArea(left, y, right, y + mRowHeight)) return;
  RECT cell = {left, y, right, y + mRowHeight};
  SetBkColor(dc, kGrey);
  SetTextColor(dc, colour);
  drawCellText(dc, left, cell, text, length);
}

void zMainWindow::paint(HDC dc) {
  RECT client;
  GetClientRect(mHwnd, &client);
  paint(dc, client);
}

void zMainWindow::paint(HDC dc, const RECT& area) {
  if (mpBOC == nullptr) return;
  RECT client;
  GetClientRect(mHwnd, &client);
  // Nothing outside the client area is seen, whatever the update region holds.
  if (!IntersectRect(&mPaintArea, &area, &client)) return;
  ScopedSelectObject font(dc, mFont);
  int y = 0;
  for (int i = 0; i < mpBOC->mNumServers; ++i) {
    if (inPaintArea(0, y, ROW_RIGHT, y + mRowHeight))
      paintMailboxRow(dc, &y, mpBOC->mpServers[i]);
    else
      y += mRowHeight;
  }
  for (int i = 0; i < mpBOC->mNumServers; ++i) paintUnreadSummary(dc, &y, mpBOC->mpServers[i]);
  // Only a paint of the whole client area shows the block as it is now.
  if (std::memcmp(&mPaintArea, &client, sizeof client) == 0) mPaintedUnreadBlock = unreadBlockSignature();
  if (y < mPaintArea.bottom) fillLightGrey(dc, mPaintArea.left, y, mPaintArea.right, mPaintArea.bottom);
  if (mpBOC->mNumServers == 0) paintHint(dc, client.right);
}

// The hint in as many lines as the window's width needs, broken at blanks; a word wider than
// the window has a line of its own.
void zMainWindow::paintHint(HDC dc, int width) {
  SetBkColor(dc, kGrey);
  SetTextColor(dc, kBlack);
  WCHAR hint[WORK_AREA_SIZE];
  int32_t length = systemText(kHint, hint);
  int y = 0;
  for (int32_t start = 0; start < length; y += mRowHeight) {
    int32_t end = -1;
    for (int32_t i = start + 1; i <= length; ++i) {
      if (i < length && hint[i] != ' ') continue;
      SIZE size = {0, 0};
      GetTextExtentPoint32W(dc, hint + start, i - start, &size);
      if (size.cx > width && end >= 0) break;
      end = i;
      if (size.cx > width) break;
    }
    TextOutW(dc, 0, y, hint + start, end - start);
    start = end + 1;
  }
}

void zMainWindow::paintMailboxRow(HDC dc, int* y, zMailServer* m) {
  char text[WORK_AREA_SIZE];
  bool suspended = (m->mFlags & MAILBOX_SUSPENDED) != 0;
  COLORREF colour = kBlack;
  if ((mpBOC->mFlags & BOC_SUSPEND_ALL) || suspended)
    colour = kDimmed;
  else if (m->mNewCount > 0)
    colour = kNewMail;

  std::snprintf(text, sizeof text, "%5ld(%2ld)", static_cast<long>(m->mMessageCount),
                static_cast<long>(m->mNewCount));
  paintCell(dc, 0, scaled(CELL_COUNTS_RIGHT), *y, colour, text);

  accountName(m, text, sizeof text);
  paintCell(dc, scaled(CELL_COUNTS_RIGHT), scaled(CELL_ACCOUNT_RIGHT), *y, colour, text);

  uint32_t now = currentTime();
  if (suspended) {
    std::snprintf(text, sizeof text, "suspend");
  } else if (!(m->mNextCheckTime > now)) {
    std::snprintf(text, sizeof text, "now");
  } else {
    unsigned long s = m->mNextCheckTime - now;
    std::snprintf(text, sizeof text, "%lu:%lu:%02lu", s / 3600, (s / 60) % 60, s % 60);
  }
  paintCell(dc, scaled(CELL_ACCOUNT_RIGHT), scaled(CELL_NEXT_CHECK_RIGHT), *y, kBlack, text);

  // The status is the row's last cell: it runs on to the window's edge, so that a long one
  // (a failure's words, the time of the last contact) shows whole in a window wide enough.
  RECT client;
  GetClientRect(mHwnd, &client);
  int statusRight = client.right > scaled(CELL_STATUS_RIGHT) ? client.right : scaled(CELL_STATUS_RIGHT);
  std::snprintf(text, sizeof text, "%s", m->getStatusText());
  paintCell(dc, scaled(CELL_NEXT_CHECK_RIGHT), statusRight, *y, kBlack, text);

  fillLightGrey(dc, statusRight, *y, ROW_RIGHT, *y + mRowHeight);
  *y += mRowHeight;
}

// Each summary is two lines, so the lines that fall in the paint area are found by
// arithmetic: a repaint costs the lines it shows, however many summaries are held.
void zMainWindow::paintUnreadSummary(HDC dc, int* y, zMailServer* m) {
  int32_t length = 0;
  const char* line = m->getSummaryLine(0, &length);
  if (line == nullptr || length == 0) return;
  int32_t lines = 2 * m->mpSummaries->count();
  int top = *y;
  *y += (1 + lines) * mRowHeight;
  if (!inPaintArea(0, top, ROW_RIGHT, *y)) return;
  if (inPaintArea(0, top, ROW_RIGHT, top + mRowHeight)) {
    char text[WORK_AREA_SIZE];
    static const char kLead[] = "Unread messages in mailbox ";
    std::memcpy(text, kLead, sizeof kLead - 1);
    accountName(m, text + sizeof kLead - 1, sizeof text - (sizeof kLead - 1));
    paintCell(dc, 0, ROW_RIGHT, top, kHeading, text);
  }
  int firstLineTop = top + mRowHeight;
  int32_t first = mPaintArea.top > firstLineTop ? (mPaintArea.top - firstLineTop) / mRowHeight : 0;
  for (int32_t i = first; i < lines; ++i) {
    int lineTop = firstLineTop + i * mRowHeight;
    if (lineTop >= mPaintArea.bottom) break;
    line = m->getSummaryLine(i, &length);
    if (line == nullptr || length <= 0) break;
    WCHAR shown[WORK_AREA_SIZE];
    paintCell(dc, 0, ROW_RIGHT, lineTop, kBlack, shown, summaryLineText(line, length, shown, WORK_AREA_SIZE));
  }
}

uint64_t zMainWindow::unreadBlockSignature() const {
  uint64_t signature = 0;
  for (int i = 0; mpBOC != nullptr && i < mpBOC->mNumServers; ++i) {
    zMailServer* m = mpBOC->mpServers[i];
    int32_t length = 0;
    // The newest line's place changes with every summary added; the count with every one gone.
    const char* newest = m->getSummaryLine(0, &length);
    uint64_t count = m->mpSummaries != nullptr ? static_cast<uint64_t>(m->mpSummaries->count()) : 0;
    signature = signature * 1099511628211ULL + (reinterpret_cast<uintptr_t>(newest) ^ (count << 40));
  }
  return signature;
}

void zMainWindow::invalidateMailbox(const zMailServer* mailbox) {
  if (mpBOC == nullptr) return;
  int rows = mpBOC->mNumServers;
  for (int i = 0; i < rows; ++i) {
    if (mpBOC->mpServers[i] != mailbox) continue;
    RECT row = {0, i * mRowHeight, ROW_RIGHT, (i + 1) * mRowHeight};
    InvalidateRect(mHwnd, &row, FALSE);
  }
  uint64_t signature = unreadBlockSignature();
  if (signature != mPaintedUnreadBlock) {
    mPaintedUnreadBlock = signature;
    RECT client;
    GetClientRect(mHwnd, &client);
    RECT block = {0, rows * mRowHeight, client.right, client.bottom};
    InvalidateRect(mHwnd, &block, FALSE);
  }
}
