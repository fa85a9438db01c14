// The dots per inch a window is drawn at, and lengths laid out at 96 DPI scaled to them.
#pragma once

#include "platform/winapi.h"

enum { BASE_DPI = 96 };

// The window's DPI: GetDpiForWindow where the system has it (Windows 10 1607 and later,
// Wine), looked up at run time so that the program still starts on older systems; else the
// system DPI of the screen (LOGPIXELSX), which is also the answer for a null window.
UINT windowDpi(HWND window);

// A length of the 96-DPI layout at dpi, rounded to the nearest pixel.
int scaledToDpi(int length, UINT dpi);
// The length at 96 DPI of one of length pixels at dpi, rounded: scaledToDpi's inverse.
int unscaledFromDpi(int length, UINT dpi);
