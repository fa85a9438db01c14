// UTF-16 text in the tests of both builds: a literal in the platform's WCHAR (wchar_t on
// Windows, char16_t in the stand-in), and a string of such units.
#pragma once

#include <string>

#include "platform/winapi.h"

#ifdef _WIN32
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif
typedef std::basic_string<WCHAR> zUnits;
