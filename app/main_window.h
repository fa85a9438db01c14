// zMainWindow: the program's one top-level window. One row per mailbox, the unread block
// below the rows, the menu bar, popup menus, the tray icon, and the one-second timer that
// drives the controller it owns.
#pragma once

#include <cstdint>

#include "toolkit/window.h"

class zBOC;
class zMailServer;

enum { MAIN_TIMER_ID = 1, MAIN_TIMER_PERIOD = 1000, REPAINT_TICKS = 5 };
// Posted by the controller when an idling mailbox's check has ended and is to be finished.
enum { MSG_FINISH_ENDED_CHECKS = WM_APP + 1 };

// Cell edges of a mailbox row, in pixels at 96 DPI (scaled to the window's DPI).
enum {
  CELL_COUNTS_RIGHT = 50,
  CELL_ACCOUNT_RIGHT = 200,
  CELL_NEXT_CHECK_RIGHT = 250,
  CELL_STATUS_RIGHT = 450,
  ROW_RIGHT = 32000
};

class zMainWindow : public zWindow {
 public:
  explicit zMainWindow(HWND parent);
  ~zMainWindow() override;

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual int32_t onCommand(uint16_t command, uint16_t code);

  void passCommandLine(const char* text);
  // The title and the tray tip from the program's own text (in the ANSI code page).
  void setTitle(const char* text);
  void setTip(const char* text);
  void setTimer(UINT period, UINT_PTR id);
  void shutdown();
  void updateMenuState(HMENU menu, zMailServer* mailbox);
  void popupAt(int x, int y, int index);
  void popupAtClient(int x, int y, int index);
  // The whole client area, or (WM_PAINT) only what intersects area: rows and lines outside
  // it are skipped without being formatted or drawn.
  void paint(HDC dc);
  void paint(HDC dc, const RECT& area);
  void paintMailboxRow(HDC dc, int* y, zMailServer* mailbox);
  void paintUnreadSummary(HDC dc, int* y, zMailServer* mailbox);
  // A record's shown state changed: its row is painted again, and the unread block below
  // the rows when what it holds changed since it was last painted.
  void invalidateMailbox(const zMailServer* mailbox);
  // A length of the 96-DPI layout at the window's DPI, and one at the window's DPI at 96.
  int scaled(int length) const;
  int unscaled(int length) const;

  int32_t mTickCount;
  zBOC* mpBOC;
  int16_t mRowHeight;
  // The DPI the window is drawn at: its monitor's, followed through WM_DPICHANGED.
  UINT mDpi;

 private:
  // True when the controller is busy further up the stack: the exit is then left pending
  // until it returns.
  bool deferExitWhileBusy();
  // The mailbox row under a client y coordinate, or -1 below the rows.
  int rowAt(LPARAM lParam) const;
  // A cell of the program's own text (in the ANSI code page), or of text in UTF-16.
  void paintCell(HDC dc, int left, int right, int y, COLORREF colour, const char* text);
  void paintCell(HDC dc, int left, int right, int y, COLORREF colour, const WCHAR* text, int32_t length);
  void fillLightGrey(HDC dc, int left, int top, int right, int bottom);
  void paintHint(HDC dc, int width);
  // The font, the row height and the dialogs' font at mDpi.
  void makeFonts();
  // What the unread block shows, summed up: it differs when a summary came or went.
  uint64_t unreadBlockSignature() const;
  bool inPaintArea(int left, int top, int right, int bottom) const;

  UINT mTaskbarCreated;
  // The popup menu shown last, whose command may follow (POPUP_MAILBOX, POPUP_WINDOW or
  // POPUP_TRAY); -1 before any.
  int mLastPopup = -1;
  // What the paint under way draws, in client coordinates.
  RECT mPaintArea;
  // The signature of the unread block as last painted whole or invalidated to be.
  uint64_t mPaintedUnreadBlock;
};

extern zMainWindow* GLBMainWindow;
