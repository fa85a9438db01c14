// zWindow: the toolkit's base window class over one shared window procedure, AllWndProc,
// which finds a window's object through the window's extra bytes; plus the message loop and
// the window-level menu, class-icon and notification-area operations.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "toolkit/scoped_gdi.h"
#include "platform/window_class.h"

// The tip holds 127 units in the tray data of Windows 2000 and later.
enum { TRAY_ICON_ID = 1, TRAY_CB_MESSAGE = WM_USER + 1, TRAY_TIP_LENGTH = 127 };

class zWindow;
extern zWindow* GLBCreatingWindow;

LRESULT CALLBACK AllWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class atom, 0 when registration fails (for instance because the class exists). The
// class is registered with W: its windows take their texts as UTF-16. The names are ASCII.
WORD registerWindowClass(const char* className, const char* iconName, const char* menuName,
                         UINT style);

// Runs the program's message loop until WM_QUIT and returns its wParam.
WPARAM runMessageLoop();

class zWindow {
 public:
  zWindow();
  explicit zWindow(zWindow* parent);
  zWindow(const zWindow&) = delete;
  zWindow& operator=(const zWindow&) = delete;

  virtual ~zWindow();
  virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int show(int flag);
  virtual HWND setFocus();
  virtual BOOL isVisible();
  virtual BOOL minimize();
  virtual BOOL maximize();
  virtual BOOL restore();
  virtual void getPlacement(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
  virtual BOOL setSize(int width, int height);
  virtual BOOL setBounds(int x, int y, int width, int height);
  virtual BOOL moveTo(int x, int y);
  // The title, in UTF-16.
  virtual LRESULT setText(const WCHAR* text);
  virtual LRESULT getText(char* buffer);
  virtual LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL postMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int32_t setFont(const char* faceName, int32_t* width, int32_t* height);
  virtual BOOL invalidate();

  // 1 when the window exists.
  int createWindow(const char* title, int x, int y, int width, int height, DWORD style,
                   HWND parentWindow);
  int createWindowEx(const char* className, const char* title, int x, int y, int width,
                     int height, DWORD style, HWND parentWindow, HMENU menuOrId);

  void setMenuResource(int menuId);
  int setClassIcon(const char* iconName);
  // The tip in UTF-16; it keeps its first TRAY_TIP_LENGTH units, a character whole or not at all.
  int addTrayIcon(const char* iconName, const WCHAR* tip);
  int setTrayTip(const WCHAR* tip);
  int setTrayIcon(const char* iconName);
  // A balloon from the tray icon, in UTF-16 (the title cut to 63 units, the text to 255); its
  // click comes back as TRAY_CB_MESSAGE with NIN_BALLOONUSERCLICK.
  int showTrayBalloon(const WCHAR* title, const WCHAR* text);
  int removeTrayIcon();
  // Adds the tray icon again with the icon and tip it last had (after the shell restarted).
  int restoreTrayIcon();
  // The icon and tip last given to the shell (the shell itself cannot be asked).
  const char* trayIconName() const { return mTrayIcon; }
  const WCHAR* trayTip() const { return mTrayTip; }

  zWindow* mpParent;
  HWND mHwnd;
  // The font setFont made; it goes with the window.
  OwnedGdiObject<HFONT> mFont;

 private:
  // The tray data of this window's icon, of the given size, with flags and nothing else.
  void startTrayData(NOTIFYICONDATAW* data, DWORD size, UINT flags) const;
  int notifyTray(DWORD action, UINT flags, const char* iconName, const WCHAR* tip);

  // What the tray icon shows now, so that it can be put back.
  char mTrayIcon[32];
  WCHAR mTrayTip[TRAY_TIP_LENGTH + 1];
};
