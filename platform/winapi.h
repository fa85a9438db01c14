// The one header through which the program reaches the Windows API: the real headers on
// Windows, the project's own stand-in everywhere else.
#pragma once

#ifdef _WIN32
#include <winsock.h>
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>
#include <commdlg.h>
#include <commctrl.h>
#include <io.h>
#include <fcntl.h>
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
// The HTTPS requests of the OAuth2 sign-in.
#include <winhttp.h>
#else
#include "standin/winapi.h"
#endif
