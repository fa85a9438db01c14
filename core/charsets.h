// The charsets of mail text: the code page a charset label names, and the reading of bytes in
// that code page into UTF-16. Windows' own conversions (MultiByteToWideChar) read the code
// pages both Windows and Wine have; the ones Wine lacks are read here, so that both builds
// read every label alike.
#pragma once

#include <cstdint>

#include "core/wide_text.h"
#include "platform/winapi.h"

// Code pages read here rather than by the system: their Windows numbers, where Windows has
// one, so that a label names one number on both builds.
// Text without a label, or labelled US-ASCII: ISO-2022-JP when it escapes to JIS X 0208, else
// UTF-8 when it is valid UTF-8, else Windows-1252.
const UINT CODE_PAGE_UNLABELLED = 20127;
const UINT CODE_PAGE_ISO_2022_JP = 50220;
const UINT CODE_PAGE_EUC_JP = 51932;
const UINT CODE_PAGE_GB18030 = 54936;
const UINT CODE_PAGE_ISO_8859_10 = 28600;
const UINT CODE_PAGE_ISO_8859_14 = 28604;
const UINT CODE_PAGE_ISO_8859_16 = 28606;

// The code page of a charset label (letter case, '-', '_', '.', ':' and spaces aside, so
// "UTF-8", "utf8" and "Utf_8" are one); 0 for a label not known.
UINT charsetCodePage(const char* label, int32_t length);

// How a byte sequence the code page does not have is read.
enum class zCharsetRead {
  // The whole text is refused: the result is false and the text is as before.
  Strict,
  // The sequence becomes REPLACEMENT_CHARACTER; the result is true.
  Lenient,
  // As Lenient, for a text that may be cut off inside a character (TOP's last line): the
  // start of a character at its very end goes.
  Truncated,
};

// Appends length bytes in codePage (a result of charsetCodePage) to text; the text is cut
// where it is full. False for a code page not known, or for a refused text when Strict.
bool appendCharsetText(zWideText* text, UINT codePage, const char* bytes, int32_t length,
                       zCharsetRead read);

// Appends the program's own text or the user's from the settings (a NUL-terminated text in
// the system's ANSI code page, as the A calls read it); null appends nothing.
void appendSystemText(zWideText* text, const char* bytes);

// The parts of appendCharsetText for the code pages read here; the same contract.
bool appendIso2022Jp(zWideText* text, const char* bytes, int32_t length, zCharsetRead read);
bool appendEucJp(zWideText* text, const char* bytes, int32_t length, zCharsetRead read);
bool appendGb18030(zWideText* text, const char* bytes, int32_t length, zCharsetRead read);
