// The one header through which the program reaches the Windows API: the real headers on
// Windows, the project's own stand-in everywhere else.
#pragma once

#ifdef _WIN32
// WinSock 2, for the lookup of both address families and IPv6 connections.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>
#include <commdlg.h>
#include <commctrl.h>
#include <io.h>
#include <fcntl.h>
#include <iphlpapi.h>
#include <shlobj.h>
#include <usp10.h>
// WinSock 2's ioctl and its keep-alive times, which <winsock.h> does not declare: ws2_32 has
// them beside the WinSock 1.1 calls on every Windows the program runs on.
#ifndef _WINSOCK2API_
extern "C" int WINAPI WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                               DWORD* returned, void* overlapped, void* completion);
#endif
#ifndef SIO_KEEPALIVE_VALS
struct tcp_keepalive {
  ULONG onoff;
  ULONG keepalivetime;
  ULONG keepaliveinterval;
};
#define SIO_KEEPALIVE_VALS 0x98000004u
#endif
// ---- TLS: Schannel through SSPI, certificate chains through crypt32 ----
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
// SCH_CREDENTIALS and TLS_PARAMETERS (UNICODE_STRING from subauth.h) are declared only so.
#ifndef SCHANNEL_USE_BLACKLISTS
#define SCHANNEL_USE_BLACKLISTS
#endif
#include <wincrypt.h>
#include <security.h>
#include <subauth.h>
#include <schannel.h>
// ---- end of TLS ----
// The OAuth2 sign-in: its HTTPS requests, and the random bytes of its PKCE.
#include <winhttp.h>
#include <bcrypt.h>
#else
#include "standin/winapi.h"
#endif
