// The stand-in for the subset of the Windows API that the program calls, for builds without
// Windows. Each declaration keeps the Windows name, types and meaning the program relies
// on. This header includes no POSIX header, so the names WinSock shares with BSD sockets
// (socket, connect, send, recv, ...) are the stand-in's own in every file of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef struct zStandinInstance* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct zStandinWindow* HWND;
typedef struct zStandinMenu* HMENU;
typedef struct zStandinIcon* HICON;
typedef struct zStandinCursor* HCURSOR;
typedef struct zStandinBrush* HBRUSH;

#define TRUE 1
#define FALSE 0
#define CALLBACK
#define WINAPI
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | ((DWORD)((WORD)(high))) << 16))
#define LOWORD(l) ((WORD)(((DWORD)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD)(l)) >> 16) & 0xffff))

// ---- Kernel ----

void Sleep(DWORD milliseconds);
DWORD GetTickCount(void);
DWORD GetLastError(void);
HMODULE GetModuleHandleA(LPCSTR name);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);

// ---- Windows, messages and timers ----

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_USER 0x0400

#define WS_POPUP 0x80000000u
#define CW_USEDEFAULT ((int)0x80000000)
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define GWLP_USERDATA (-21)

WORD RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Windows Sockets 1.1 ----

typedef UINT_PTR SOCKET;
typedef unsigned short u_short;
typedef unsigned long u_long;

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)
#define AF_INET 2
#define SOCK_STREAM 1
#define INADDR_NONE 0xffffffffu
#define MAXGETHOSTSTRUCT 1024

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

#define WSAEWOULDBLOCK 10035
#define WSAEALREADY 10037
#define WSAEADDRNOTAVAIL 10049
#define WSAEINVAL 10022
#define WSAENOTSOCK 10038
#define WSAENETUNREACH 10051
#define WSAECONNRESET 10054
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003

#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)
#define WSAGETASYNCERROR(lParam) HIWORD(lParam)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

struct in_addr {
  uint32_t s_addr;
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  u_short sin_port;
  struct in_addr sin_addr;
  char sin_zero[8];
};

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup(void);
int WSAGetLastError(void);

SOCKET socket(int family, int type, int protocol);
int connect(SOCKET s, const struct sockaddr* address, int length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, LONG events);
HANDLE WSAAsyncGetHostByName(HWND window, UINT message, const char* name, char* buffer,
                             int length);
int WSACancelAsyncRequest(HANDLE task);

unsigned long inet_addr(const char* text);
u_short htons(u_short value);
u_short ntohs(u_short value);
int gethostname(char* name, int length);
struct hostent* gethostbyname(const char* name);

// ---- Windows user interface ----

typedef DWORD COLORREF;
typedef struct zStandinGdiObject* HGDIOBJ;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef struct zStandinDc* HDC;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((UINT_PTR)(p)) >> 16) == 0)

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

#define LF_FACESIZE 32
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};

#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_ERASEBKGND 0x0014
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_COMMAND 0x0111
#define WM_INITMENU 0x0116
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_CANCELMODE 0x001F
#define SIZE_MINIMIZED 1

#define WS_CAPTION 0x00C00000u
#define WS_THICKFRAME 0x00040000u
#define WS_VISIBLE 0x10000000u
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define SW_HIDE 0
#define SW_SHOWMAXIMIZED 3
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004

#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CYMENU 15
#define SM_CYCAPTION 4
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35

#define GCLP_HICON (-14)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define FW_NORMAL 400
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_POPUP 0x0010
#define TPM_RIGHTBUTTON 0x0002

#define MB_OK 0x0000
#define MB_ICONWARNING 0x0030
#define MB_ICONINFORMATION 0x0040
#define IDOK 1

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001

#define ERROR_ALREADY_EXISTS 183

typedef LRESULT(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

BOOL ShowWindow(HWND window, int command);
HWND SetFocus(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetSystemMetrics(int index);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow(void);
BOOL GetCursorPos(POINT* point);
UINT RegisterWindowMessageA(LPCSTR name);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetClassLongPtrA(HWND window, int index);

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU GetSubMenu(HMENU menu, int position);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
BOOL DestroyMenu(HMENU menu);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* rect);
BOOL EndMenu(void);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const int* widths);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
BOOL MessageBeep(UINT type);
BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
LRESULT DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM parameter);

// ---- Shell notification area ----

#define NIM_ADD 0
#define NIM_MODIFY 1
#define NIM_DELETE 2
#define NIF_MESSAGE 1
#define NIF_ICON 2
#define NIF_TIP 4

struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
#define NOTIFYICONDATAA_V1_SIZE ((DWORD)sizeof(NOTIFYICONDATAA))

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

// ---- Process services ----

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, LPCSTR name);
BOOL CloseHandle(HANDLE handle);
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR path);

// ---- Settings files and the end of the program ----
// What saving the settings safely and ending the program in every way Windows ends it use:
// file handles, flushing, attributes and locks, the last error, the work area, and the
// messages of closing and of the end of the session.

void SetLastError(DWORD error);
#define ERROR_ACCESS_DENIED 5
#define ERROR_SHARING_VIOLATION 32
#define ERROR_INSUFFICIENT_BUFFER 122

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// A file handle. Opened without FILE_SHARE_DELETE, it keeps the file from being replaced or
// renamed while it is open, as on Windows.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Writes what the system holds of the file to the disk (fsync).
BOOL FlushFileBuffers(HANDLE file);
// The C runtime's descriptor of a stream and the system handle behind a descriptor.
int _fileno(std::FILE* stream);
intptr_t _get_osfhandle(int descriptor);

#define WM_ENDSESSION 0x0016
#define WM_QUERYENDSESSION 0x0011
#define WM_KEYDOWN 0x0100
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSCOMMAND 0x0112
#define SC_CLOSE 0xF060
#define VK_F4 0x73
#define KF_ALTDOWN 0x2000
#define CS_NOCLOSE 0x0200
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define MB_ICONERROR 0x0010

BOOL IsIconic(HWND window);
// The desktop's work area (SPI_GETWORKAREA): the screen without the task bar.
#define SPI_GETWORKAREA 0x0030
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
