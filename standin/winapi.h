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
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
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
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))
#define MAKELRESULT(low, high) ((LRESULT)(DWORD)MAKELONG(low, high))

// ---- Kernel ----

void Sleep(DWORD milliseconds);
DWORD GetTickCount(void);
DWORD GetLastError(void);
HMODULE GetModuleHandleA(LPCSTR name);
typedef intptr_t(WINAPI* FARPROC)(void);
// The stand-in's own function of that name, or null for one it does not offer.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
int MulDiv(int number, int numerator, int denominator);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
// Removes a file; a directory or a file held open without FILE_SHARE_DELETE is refused.
BOOL DeleteFileA(LPCSTR name);
DWORD GetCurrentProcessId(void);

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

// A window class's description; its names are LPCSTR in the A form, LPCWSTR in the W form.
template <typename Name>
struct zWindowClassOf {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  Name lpszMenuName;
  Name lpszClassName;
};
typedef zWindowClassOf<LPCSTR> WNDCLASSA;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_USER 0x0400
#define WM_APP 0x8000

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
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define INADDR_LOOPBACK 0x7f000001u
#define SOMAXCONN 0x7fffffff

#define WSAEWOULDBLOCK 10035
#define WSAEALREADY 10037
#define WSAEADDRINUSE 10048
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

// WinSock 2's IPv6 names, with Windows' values (AF_INET6 is 23 there) and layouts.
#define AF_UNSPEC 0
#define AF_INET6 23
#define WSAEAFNOSUPPORT 10047
struct in6_addr {
  unsigned char s6_addr[16];
};
struct sockaddr_in6 {
  short sin6_family;
  u_short sin6_port;
  uint32_t sin6_flowinfo;
  struct in6_addr sin6_addr;
  uint32_t sin6_scope_id;
};
struct sockaddr_storage {
  short ss_family;
  char ss_pad[126];
} __attribute__((aligned(8)));
struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
};
// Blocks while it looks the name up (AF_UNSPEC, AF_INET or AF_INET6; SOCK_STREAM; no flags);
// the error as a WinSock code (WSAHOST_NOT_FOUND for a name that is not found). The list is
// freeaddrinfo's.
int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result);
void freeaddrinfo(struct addrinfo* list);
// 1 when text is an address of family (AF_INET or AF_INET6), written into address; 0 when it
// is none; -1 for another family.
int inet_pton(int family, const char* text, void* address);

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
// A listening socket: FD_ACCEPT is posted once while a connection waits and re-enabled by
// accept, as on Windows; an accepted socket takes over the listening socket's
// WSAAsyncSelect (window, message, events) and is connected at once.
int bind(SOCKET s, const struct sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, struct sockaddr* address, int* length);
int getsockname(SOCKET s, struct sockaddr* address, int* length);
u_long htonl(u_long value);

// Socket options as WinSock takes them: SO_KEEPALIVE at SOL_SOCKET with a value of at least
// a DWORD (a shorter one is refused with WSAEFAULT, another level with WSAEINVAL, another
// option with WSAENOPROTOOPT); and WinSock 2's SIO_KEEPALIVE_VALS, the idle time before the
// first probe and the time between probes, in milliseconds.
#define WSAEFAULT 10014
#define WSAENOPROTOOPT 10042
#define WSAEOPNOTSUPP 10045
#define SOL_SOCKET 0xffff
#define SO_KEEPALIVE 0x0008
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
struct tcp_keepalive {
  ULONG onoff;
  ULONG keepalivetime;
  ULONG keepaliveinterval;
};
#define SIO_KEEPALIVE_VALS 0x98000004u
int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
             void* overlapped, void* completion);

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
// LOGFONTA and, below, LOGFONTW: the same fields, the face's name in the form's units.
template <typename Char>
struct zLogFontOf {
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
  Char lfFaceName[LF_FACESIZE];
};
typedef zLogFontOf<char> LOGFONTA;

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
#define SWP_NOACTIVATE 0x0010

#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CYMENU 15
#define SM_CYCAPTION 4
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXSMICON 49
#define SM_CYSMICON 50
// Sent when the window's DPI changes: the new DPI in both words of wParam, the suggested
// window rectangle at lParam.
#define WM_DPICHANGED 0x02E0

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

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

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
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
#define LR_SHARED 0x8000
// An icon of the resources at the size asked (the stand-in holds one picture of each, for
// every size).
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
// The DPI the window is drawn at (user32 gives it through GetProcAddress).
UINT GetDpiForWindow(HWND window);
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
// The bounding rectangle of what waits to be painted; FALSE when nothing does.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
#define LOGPIXELSX 88
#define LOGPIXELSY 90
int GetDeviceCaps(HDC dc, int index);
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

// ---- Dialogs and their controls ----

#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_GETTEXTLENGTH 0x000E
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_NOTIFY 0x004E
#define WM_KEYDOWN 0x0100
#define MK_LBUTTON 0x0001
#define WM_SYSCOMMAND 0x0112
#define WM_INITDIALOG 0x0110
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define MSGF_DIALOGBOX 0
#define SC_CLOSE 0xF060
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#define WS_CHILD 0x40000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_ABSALIGN 0x01
#define DS_SYSMODAL 0x02
#define DS_SETFONT 0x40
#define DS_MODALFRAME 0x80
#define DS_CENTER 0x0800
#define DLGWINDOWEXTRA 30
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define WS_EX_CLIENTEDGE 0x00000200u

#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define MB_OKCANCEL 0x0001
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_ICONERROR 0x0010
#define MB_ICONHAND MB_ICONERROR
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION MB_ICONWARNING
#define MB_ICONASTERISK MB_ICONINFORMATION

#define SS_LEFT 0x0000
#define SS_CENTER 0x0001
#define SS_RIGHT 0x0002
#define SS_ICON 0x0003
#define SS_NOPREFIX 0x0080
#define SS_SUNKEN 0x1000

#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_UPPERCASE 0x0008
#define ES_LOWERCASE 0x0010
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5

#define BS_PUSHBUTTON 0x0000
#define BS_DEFPUSHBUTTON 0x0001
#define BS_CHECKBOX 0x0002
#define BS_AUTOCHECKBOX 0x0003
#define BS_RADIOBUTTON 0x0004
#define BS_3STATE 0x0005
#define BS_AUTO3STATE 0x0006
#define BS_GROUPBOX 0x0007
#define BS_AUTORADIOBUTTON 0x0009
#define BS_TYPEMASK 0x000F
#define BS_LEFTTEXT 0x0020
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

#define LBS_NOTIFY 0x0001
#define LBS_SORT 0x0002
#define LBS_NOREDRAW 0x0004
#define LBS_MULTIPLESEL 0x0008
#define LBS_OWNERDRAWFIXED 0x0010
#define LBS_OWNERDRAWVARIABLE 0x0020
#define LBS_HASSTRINGS 0x0040
#define LBS_USETABSTOPS 0x0080
#define LBS_NOINTEGRALHEIGHT 0x0100
#define LBS_WANTKEYBOARDINPUT 0x0400
#define LBS_EXTENDEDSEL 0x0800
#define LBS_DISABLENOSCROLL 0x1000
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_GETITEMHEIGHT 0x01A1
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
#define CBS_DROPDOWNLIST 0x0003
#define CBS_AUTOHSCROLL 0x0040
#define CBS_SORT 0x0100
#define CBS_HASSTRINGS 0x0200
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CBN_SELCHANGE 1

#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};

typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM parameter);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageA(HWND dialog, const MSG* msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL MapDialogRect(HWND dialog, RECT* rect);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND GetParent(HWND window);
int GetClassNameA(HWND window, LPSTR name, int size);
HWND GetActiveWindow(void);
HWND GetFocus(void);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextLengthA(HWND window);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ---- Common controls: the header control ----

#define WC_HEADERA "SysHeader32"
#define ICC_LISTVIEW_CLASSES 0x0001
#define ICC_TREEVIEW_CLASSES 0x0002
#define ICC_BAR_CLASSES 0x0004
#define ICC_TAB_CLASSES 0x0008
#define ICC_UPDOWN_CLASS 0x0010
#define ICC_PROGRESS_CLASS 0x0020
#define ICC_HOTKEY_CLASS 0x0040
#define ICC_ANIMATE_CLASS 0x0080
#define ICC_WIN95_CLASSES 0x00FF
#define ICC_STANDARD_CLASSES 0x4000

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};

void InitCommonControls(void);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HOTTRACK 0x0004
#define HDS_HIDDEN 0x0008
#define HDS_DRAGDROP 0x0040
#define HDS_FULLDRAG 0x0080
#define HDS_NOSIZING 0x0800

#define HDI_WIDTH 0x0001
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_ORDER 0x0080

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_STRING 0x4000

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)

#define NM_FIRST (0U - 0U)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#define HDN_FIRST (0U - 300U)
#define HDN_ITEMCHANGINGA (HDN_FIRST - 0)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
#define HDN_DIVIDERDBLCLICKA (HDN_FIRST - 5)
#define HDN_BEGINTRACKA (HDN_FIRST - 6)
#define HDN_ENDTRACKA (HDN_FIRST - 7)
#define HDN_TRACKA (HDN_FIRST - 8)

// A header column's description; its text is char in the A form, WCHAR in the W form.
template <typename Char>
struct zHeaderItemOf {
  UINT mask;
  int cxy;
  Char* pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef zHeaderItemOf<char> HDITEMA;
typedef HDITEMA HD_ITEMA;
typedef HDITEMA HD_ITEM;
typedef HDITEMA HDITEM;
typedef HDITEMA* LPHDITEMA;

struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMA* pitem;
};
typedef NMHEADERA* LPNMHEADERA;
typedef NMHEADERA HD_NOTIFYA;

// ---- Common dialogs: the open-file dialog ----

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;
// The size of the structure without its last three fields, as Windows NT 4 knew it.
#define OPENFILENAME_SIZE_VERSION_400A ((DWORD)offsetof(OPENFILENAMEA, pvReserved))

#define OFN_READONLY 0x00000001
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000

#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// The W form: the same fields with UTF-16 texts, the same checks and answers.
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char16_t* lpstrFilter;
  char16_t* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  char16_t* lpstrFile;
  DWORD nMaxFile;
  char16_t* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char16_t* lpstrInitialDir;
  const char16_t* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char16_t* lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char16_t* lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
#define OPENFILENAME_SIZE_VERSION_400W ((DWORD)offsetof(OPENFILENAMEW, pvReserved))

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);
DWORD CommDlgExtendedError(void);

// ---- Shell notification area ----

#define NIM_ADD 0
#define NIM_MODIFY 1
#define NIM_DELETE 2
#define NIF_MESSAGE 1
#define NIF_ICON 2
#define NIF_TIP 4

// The tray icon's description, its tip in char units in the A form, WCHAR units in the W form.
template <typename Unit>
struct zNotifyIconDataOf {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  Unit szTip[64];
};
typedef zNotifyIconDataOf<char> NOTIFYICONDATAA;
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
#define MAX_PATH 260
#define FILE_APPEND_DATA 0x00000004
#define CREATE_NEW 1
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// A file handle. Opened without FILE_SHARE_DELETE, it keeps the file from being replaced or
// renamed while it is open, as on Windows. As there: opening never waits (a FIFO opens at
// once and is FILE_TYPE_PIPE), a directory is refused, and CREATE_NEW fails with
// ERROR_FILE_EXISTS on any name that exists, a link included, never creating through it.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
DWORD GetFileType(HANDLE file);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY or FILE_ATTRIBUTE_NORMAL of what the name
// leads to, or INVALID_FILE_ATTRIBUTES: with ERROR_FILE_NOT_FOUND when nothing is there, with
// ERROR_INVALID_PARAMETER for a FIFO or a device, as Wine answers (they open all the same).
DWORD GetFileAttributesA(LPCSTR name);
// Writes what the system holds of the file to the disk (fsync).
BOOL FlushFileBuffers(HANDLE file);
// Reads up to toRead bytes at the handle's position (no overlapped reads): a file gives
// fewer only at its end, where *read is 0 and the call succeeds. A handle opened without
// GENERIC_READ is refused with ERROR_ACCESS_DENIED, as on Windows.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
typedef union {
  int64_t QuadPart;
} LARGE_INTEGER;
// The size of the file the handle has open.
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// A byte range held by one handle alone until it is unlocked or the handle closed, against
// every other handle, in this process or another (Wine's locks included): false with
// ERROR_LOCK_VIOLATION while another holds any of it.
#define ERROR_LOCK_VIOLATION 33
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
// The C runtime's descriptor of a stream and the system handle behind a descriptor.
int _fileno(std::FILE* stream);
intptr_t _get_osfhandle(int descriptor);
// A C runtime descriptor that takes over a file handle (closing the descriptor closes the
// handle), a stream over a descriptor, and the close of a descriptor without a stream.
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_APPEND 0x0008
#define _O_BINARY 0x8000
int _open_osfhandle(intptr_t handle, int flags);
std::FILE* _fdopen(int descriptor, const char* mode);
int _close(int descriptor);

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

// ---- Text in code pages ----
// UTF-16 text as Windows holds it: 16-bit units, whatever the width of the host's wchar_t.

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

// The file and process calls' W forms, for paths outside the ANSI code page: the same calls
// and refusals as the A forms above, whose paths are in the ANSI code page (a character it
// lacks is a '?' in what GetModuleFileNameA and GetCurrentDirectoryA give).
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
DWORD GetFileAttributesW(LPCWSTR name);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags);
BOOL DeleteFileW(LPCWSTR name);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR path);
// The process's command line as Windows keeps it: its arguments (UTF-8 on this system), each
// quoted as CommandLineToArgvW reads it back. CommandLineToArgvW splits a command line by
// Windows' rules (the program's name up to its closing quote or first blank; then blanks
// between arguments, quotes grouping, 2n backslashes before a quote n and the quote's
// meaning, 2n+1 n and a quote); its one block is freed with LocalFree. Null, with
// ERROR_INVALID_PARAMETER, without a count; an empty line is the program's path alone.
LPWSTR GetCommandLineW(void);
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_FLAGS 1004
#define ERROR_NO_UNICODE_TRANSLATION 1113

// The code pages Windows and Wine share (standin/code_pages.cpp lists them). A byte sequence
// the code page lacks is refused with MB_ERR_INVALID_CHARS (0, ERROR_NO_UNICODE_TRANSLATION)
// and is U+FFFD without it, as UTF-8's are on Windows (for a DBCS code page Windows gives its
// default character instead: the program always passes MB_ERR_INVALID_CHARS).
BOOL IsValidCodePage(UINT codePage);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR text,
                        int capacity);
// UTF-8, where a lone surrogate becomes U+FFFD, as on Windows; or the ANSI code page without
// best fit, where a unit it lacks becomes '?' and *usedDefaultChar says so (the settings'
// bytes). A negative count means a NUL-terminated text, the NUL converted too; a capacity of
// 0 asks for the length. Another code page, a flag but WC_NO_BEST_FIT_CHARS for the ANSI
// one, or a default character (which UTF-8 refuses on Windows too) is
// ERROR_INVALID_PARAMETER; no room is ERROR_INSUFFICIENT_BUFFER.
#define WC_NO_BEST_FIT_CHARS 0x00000400
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int unitCount, LPSTR bytes,
                        int capacity, LPCSTR defaultChar, BOOL* usedDefaultChar);

// ---- Data protection (crypt32's DPAPI), per user ----
// The stand-in keeps the user's key in a 0600 file, "dpapi.key" in the directory that
// TARNWELL_STANDIN_PROFILE names (a test's own "user"), else ~/.config/tarnwell-standin.
// As on Windows a blob unprotects only with that key and the same entropy; otherwise the
// call fails with ERROR_INVALID_DATA. The output is freed with LocalFree.
typedef void* HLOCAL;
#define LMEM_FIXED 0
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
} DATA_BLOB;
typedef struct _CRYPTPROTECT_PROMPTSTRUCT CRYPTPROTECT_PROMPTSTRUCT;
#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define ERROR_INVALID_DATA 13
BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
BOOL CryptUnprotectData(DATA_BLOB* dataIn, WCHAR** description, DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);

// The ANSI code page the A functions read and write: CP_ACP names it.
#define CP_ACP 0
UINT GetACP(void);

// ---- The Unicode (W) forms of the window, drawing and shell calls ----
// A window whose class was registered with W gets its text messages as UTF-16; an A window
// sent one by a W call gets it through the ANSI code page, losing what that lacks, and the
// other way round, as on Windows. The standard controls with a window text (static, edit,
// button) take UTF-16 from either form, and the list, combo and header controls hold their
// items so.

typedef zWindowClassOf<LPCWSTR> WNDCLASSW;
WORD RegisterClassW(const WNDCLASSW* windowClass);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int size);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const int* widths);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
struct SIZE {
  LONG cx;
  LONG cy;
};
// The stand-in's fonts have fixed metrics: every character is as wide as the average.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
typedef zHeaderItemOf<WCHAR> HDITEMW;

// The W form in the layout of Windows 2000 and later: a tip of 128 units and the balloon; a
// caller that gives the first size (up to 64 units of the tip) has neither the longer tip nor
// the balloon, as on Windows.
struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uTimeout;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
#define NOTIFYICONDATAW_V1_SIZE ((DWORD)(offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR)))
#define NOTIFYICONDATAW_V2_SIZE ((DWORD)sizeof(NOTIFYICONDATAW))
#define NIF_INFO 0x00000010
#define NIIF_INFO 0x00000001
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// ---- WinHTTP in asynchronous mode (standin/winhttp.cpp, over libcurl) ----
// What the program's HTTPS requests use. As on Windows, a session opened with
// WINHTTP_FLAG_ASYNC calls its status callback from a thread of its own, one call at a time
// per request and in order, never inside the call that started the operation;
// WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING is the last call for a request, after its
// WinHttpCloseHandle. A request without WINHTTP_FLAG_SECURE is plain HTTP; with it the
// server's certificate must chain to a trusted root and hold the host's name, else the
// request fails with ERROR_WINHTTP_SECURE_FAILURE. Only the calls, flags and callbacks the
// program uses are here.
typedef UINT_PTR DWORD_PTR;
typedef void* HINTERNET;
typedef WORD INTERNET_PORT;
typedef void(CALLBACK* WINHTTP_STATUS_CALLBACK)(HINTERNET handle, DWORD_PTR context, DWORD status,
                                                LPVOID information, DWORD informationLength);
typedef struct {
  DWORD_PTR dwResult;  // the call that failed (API_SEND_REQUEST, ...)
  DWORD dwError;
} WINHTTP_ASYNC_RESULT;

#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_FLAG_ASYNC 0x10000000
#define WINHTTP_FLAG_SECURE 0x00800000
#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr
#define WINHTTP_INVALID_STATUS_CALLBACK ((WINHTTP_STATUS_CALLBACK)(-1L))

#define WINHTTP_QUERY_STATUS_CODE 19
#define WINHTTP_QUERY_FLAG_NUMBER 0x20000000

#define WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING 0x00000800
#define WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE 0x00020000
#define WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE 0x00040000
#define WINHTTP_CALLBACK_STATUS_READ_COMPLETE 0x00080000
#define WINHTTP_CALLBACK_STATUS_REQUEST_ERROR 0x00200000
#define WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE 0x00400000
#define WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS 0x007E0000
#define WINHTTP_CALLBACK_FLAG_HANDLES 0x00000C00

#define ERROR_WINHTTP_TIMEOUT 12002
#define ERROR_WINHTTP_INVALID_URL 12005
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018
#define ERROR_WINHTTP_CANNOT_CONNECT 12029
#define ERROR_WINHTTP_CONNECTION_ERROR 12030
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_WINHTTP_SECURE_FAILURE 12175
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                 DWORD notifications, DWORD_PTR reserved);
// Milliseconds for the name lookup, the connection, sending and each wait for data.
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR path, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
// The body (optional, length bytes) must stay as it is until SENDREQUEST_COMPLETE.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID body,
                        DWORD bodyLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                         DWORD* bufferLength, DWORD* index);
BOOL WinHttpQueryDataAvailable(HINTERNET request, DWORD* available);
// The buffer must stay until READ_COMPLETE, which gives the bytes read (0 at the end).
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD toRead, DWORD* read);
BOOL WinHttpCloseHandle(HINTERNET handle);

// ---- Random bytes and digests (bcrypt, crypt32) ----
// What the sign-in's PKCE takes: random bytes from the system's generator and SHA-256 of a
// block of bytes (standin/crypt_random.cpp, over OpenSSL). Other algorithms are refused.
typedef LONG NTSTATUS;
typedef void* BCRYPT_ALG_HANDLE;
#define STATUS_SUCCESS ((NTSTATUS)0)
#define ERROR_MORE_DATA 234
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002
#define BCRYPT_SHA256_ALGORITHM u"SHA256"
NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, BYTE* buffer, ULONG length, ULONG flags);
BOOL CryptHashCertificate2(LPCWSTR algorithm, DWORD flags, void* reserved, const BYTE* data, DWORD length,
                           BYTE* digest, DWORD* digestLength);

// ---- The shell's open (the browser) ----
// Opens file (an http or https address here) with what the system opens it with; more than
// 32 on success. The stand-in hands it to the test's browser (standin/recorder.h).
#define SW_SHOWNORMAL 1
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int show);

// ---- Power and network changes ----
// The resume messages, events, and the address-change notification: NotifyAddrChange takes
// only the overlapped form (the blocking one would stop the program), answers
// ERROR_IO_PENDING and signals the request's event once, at the next change of the machine's
// addresses (standin::changeNetworkAddresses); each change needs a new request, as on Windows.
#define WM_POWERBROADCAST 0x0218
#define PBT_APMSUSPEND 0x0004
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMPOWERSTATUSCHANGE 0x000A
#define PBT_APMRESUMEAUTOMATIC 0x0012
#define ERROR_IO_PENDING 997
#define ERROR_NOT_SUPPORTED 50
#define ERROR_INVALID_HANDLE 6
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define INFINITE 0xFFFFFFFFu
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
// An unnamed event (a name is refused); a manual-reset one stays signalled until ResetEvent.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits for an event only (WAIT_FAILED, ERROR_INVALID_HANDLE for any other handle).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// A thread, running from its start (flags 0 only); its handle is signalled when it ends, so
// that WaitForSingleObject takes it as it takes an event. Null when no thread could be made.
typedef size_t SIZE_T;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(void* parameter);
#define ERROR_NOT_ENOUGH_MEMORY 8
HANDLE CreateThread(void* attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, void* parameter,
                    DWORD flags, DWORD* id);
DWORD NotifyAddrChange(HANDLE* handle, OVERLAPPED* overlapped);
// Ends the request: its event is signalled, as Windows completes a cancelled one. FALSE when
// the request is not pending.
BOOL CancelIPChangeNotify(OVERLAPPED* overlapped);

// ---- Starting the mail program ----
// The shell's open and a new process, recorded for the tests (standin::launches) instead of
// run; a process whose program file does not exist fails with ERROR_FILE_NOT_FOUND, as on
// Windows. The registry holds what a test put under HKEY_LOCAL_MACHINE, read-only.
#define NIN_BALLOONUSERCLICK (WM_USER + 5)
#define ERROR_SUCCESS 0L
typedef struct zStandinKey* HKEY;
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define KEY_READ 0x20019
#define REG_SZ 1
#define REG_EXPAND_SZ 2
LONG RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, DWORD access, HKEY* key);
// The default value (name null or "") only; ERROR_MORE_DATA with the size needed when it does
// not fit.
#define ERROR_MORE_DATA 234
LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegCloseKey(HKEY key);
DWORD ExpandEnvironmentStringsA(LPCSTR text, LPSTR expanded, DWORD size);
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow, cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD flags, void* environment, LPCSTR directory, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* process);

// ---- Whether the user may be disturbed ----
// The shell's answer, as a test set it (standin::setUserNotificationState); at first
// QUNS_ACCEPTS_NOTIFICATIONS.
typedef LONG HRESULT;
#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
enum QUERY_USER_NOTIFICATION_STATE {
  QUNS_NOT_PRESENT = 1,
  QUNS_BUSY = 2,
  QUNS_RUNNING_D3D_FULL_SCREEN = 3,
  QUNS_PRESENTATION_MODE = 4,
  QUNS_ACCEPTS_NOTIFICATIONS = 5,
  QUNS_QUIET_TIME = 6,
  QUNS_APP = 7
};
HRESULT SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state);

// ---- The Startup folder's shortcut ----
// A shell link through COM as the program makes and reads one: the stand-in's shortcut file is
// its own small text (the target and the working folder), not Windows's format; a file that
// is not one does not load. CSIDL_STARTUP is the Startup folder in the stand-in's profile.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef WCHAR OLECHAR;
typedef const OLECHAR* LPCOLESTR;
extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define STGM_READ 0x00000000
#define CSIDL_STARTUP 0x0007
#define SHGFP_TYPE_CURRENT 0
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& id, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
// The calls of the link the program makes; Windows's interface has more.
struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(LPWSTR file, int size, void* findData, DWORD flags) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR directory) = 0;
};
struct IPersistFile : IUnknown {
  virtual HRESULT Load(LPCOLESTR file, DWORD mode) = 0;
  virtual HRESULT Save(LPCOLESTR file, BOOL remember) = 0;
};
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize(void);
HRESULT CoCreateInstance(const CLSID& id, IUnknown* outer, DWORD context, const IID& interfaceId, void** object);
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// ---- Text beyond the Basic Multilingual Plane: Uniscribe and the installed font families ----
// Every face of the stand-in holds the characters of the Basic Multilingual Plane; of the
// installed families ("Arial", "DejaVu Sans", "MS Shell Dlg", "Symbola") only "Symbola" holds
// the characters beyond it, as with the fonts installed for Wine. GDI's ExtTextOutW draws each
// UTF-16 unit of such a character as a box, whatever the font (as Wine 8 does); Uniscribe
// draws the character whole, as one box when the selected font lacks it: like Wine 8's, the
// stand-in's Uniscribe finds no fallback font for it. A box shows as U+25A1 in the recorded
// text.
#define DEFAULT_CHARSET 1
#define TRUETYPE_FONTTYPE 0x0004
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_PENDING ((HRESULT)0x8000000A)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define SSA_FALLBACK 0x00000020
#define SSA_GLYPHS 0x00000080
#define SSA_LINK 0x00001000

typedef zLogFontOf<WCHAR> LOGFONTW;
typedef TEXTMETRICA TEXTMETRICW;
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);
// Calls proc once per installed family (the font's lfFaceName empty, lfCharSet
// DEFAULT_CHARSET) or for the family named, while it returns nonzero; the last answer.
int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW proc, LPARAM parameter, DWORD flags);

struct SCRIPT_STATE {
  WORD uBidiLevel : 5;
  WORD fOverrideDirection : 1;
  WORD fInhibitSymSwap : 1;
  WORD fCharShape : 1;
  WORD fDigitSubstitute : 1;
  WORD fInhibitLigate : 1;
  WORD fDisplayZWG : 1;
  WORD fArabicNumContext : 1;
  WORD fGcpClusters : 1;
  WORD fReserved : 1;
  WORD fEngineReserved : 2;
};
struct SCRIPT_ANALYSIS {
  WORD eScript : 10;
  WORD fRTL : 1;
  WORD fLayoutRTL : 1;
  WORD fLinkBefore : 1;
  WORD fLinkAfter : 1;
  WORD fLogicalOrder : 1;
  WORD fNoGlyphIndex : 1;
  SCRIPT_STATE s;
};
struct SCRIPT_VISATTR {
  WORD uJustification : 4;
  WORD fClusterStart : 1;
  WORD fDiacritic : 1;
  WORD fZeroWidth : 1;
  WORD fReserved : 1;
  WORD fShapeReserved : 8;
};
struct SCRIPT_FONTPROPERTIES {
  int cBytes;
  WORD wgBlank;
  WORD wgDefault;
  WORD wgInvalid;
  WORD wgKashida;
  int iKashidaWidth;
};
struct SCRIPT_CONTROL;
struct SCRIPT_TABDEF;
typedef void* SCRIPT_CACHE;
typedef struct zStandinScriptString* SCRIPT_STRING_ANALYSIS;

// The analysis of a text in the font selected into dc, drawn into dc by ScriptStringOut;
// E_INVALIDARG for no text, E_PENDING for SSA_GLYPHS without a dc, E_OUTOFMEMORY when
// glyphs cannot hold a glyph per character.
HRESULT ScriptStringAnalyse(HDC dc, const void* text, int length, int glyphs, int charset, DWORD flags,
                            int requiredWidth, SCRIPT_CONTROL* control, SCRIPT_STATE* state, const int* widths,
                            SCRIPT_TABDEF* tabs, const BYTE* classes, SCRIPT_STRING_ANALYSIS* analysis);
// Options: ETO_CLIPPED, ETO_OPAQUE or none; E_INVALIDARG for others or no analysis.
HRESULT ScriptStringOut(SCRIPT_STRING_ANALYSIS analysis, int x, int y, UINT options, const RECT* rect,
                        int selectionStart, int selectionEnd, BOOL disabled);
const SIZE* ScriptString_pSize(SCRIPT_STRING_ANALYSIS analysis);
HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS* analysis);
// A glyph per character from the font selected into dc: the font's default glyph (0) for one
// it lacks. E_OUTOFMEMORY when maxGlyphs is too few, E_PENDING without a dc.
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const WCHAR* text, int length, int maxGlyphs,
                    SCRIPT_ANALYSIS* analysis, WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes,
                    int* glyphCount);
// E_INVALIDARG unless properties->cBytes is its size.
HRESULT ScriptGetFontProperties(HDC dc, SCRIPT_CACHE* cache, SCRIPT_FONTPROPERTIES* properties);
HRESULT ScriptFreeCache(SCRIPT_CACHE* cache);
