// The text of a cell the program draws itself (the main window's rows and unread block, the
// viewer's rows). GDI draws each half of a character beyond the Basic Multilingual Plane (an
// emoji, written as a surrogate pair) as a box of its own; such characters are drawn through
// Uniscribe instead, from the selected font when it has them, else from an installed font
// that does.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// Draws length units of text from x on the cell's top line, clipped to the cell, whose
// background is filled first with the context's background colour, as ExtTextOutW with
// ETO_CLIPPED | ETO_OPAQUE does.
void drawCellText(HDC dc, int x, const RECT& cell, const WCHAR* text, int32_t length);
