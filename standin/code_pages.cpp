// Stand-in for the code-page conversion of Windows (MultiByteToWideChar) over iconv, with the
// code pages that Windows and Wine both have and the refusals Windows gives.
#include "platform/winapi.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>
#include <cstdint>
#include <cstring>
#include <map>

#include "standin/window_state.h"

namespace {

struct zCodePageName {
  UINT codePage;
  const char* iconvName;
};

// Wine lacks 50220 (ISO-2022-JP), 51932, 51949 and 54936 (GB18030); so does the stand-in.
const zCodePageName kCodePages[] = {
    {CP_UTF8, "UTF-8"},      {874, "CP874"},          {932, "CP932"},
    {936, "CP936"},          {949, "CP949"},          {950, "CP950"},
    {1250, "CP1250"},        {1251, "CP1251"},        {1252, "CP1252"},
    {1253, "CP1253"},        {1254, "CP1254"},        {1255, "CP1255"},
    {1256, "CP1256"},        {1257, "CP1257"},        {1258, "CP1258"},
    {20866, "KOI8-R"},       {21866, "KOI8-U"},       {20932, "EUC-JP"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},
};
const int kCodePageCount = static_cast<int>(sizeof kCodePages / sizeof kCodePages[0]);

int codePageIndex(UINT codePage) {
  for (int i = 0; i < kCodePageCount; ++i)
    if (kCodePages[i].codePage == codePage) return i;
  return -1;
}

// One converter per code page and thread, opened on first use (opening one costs far more
// than a conversion) and closed as the thread ends.
struct zThreadConverters {
  iconv_t converters[sizeof kCodePages / sizeof kCodePages[0]];
  bool opened[sizeof kCodePages / sizeof kCodePages[0]] = {};
  ~zThreadConverters() {
    for (int i = 0; i < kCodePageCount; ++i)
      if (opened[i] && converters[i] != reinterpret_cast<iconv_t>(-1)) iconv_close(converters[i]);
  }
};

iconv_t converter(int index) {
  thread_local zThreadConverters held;
  if (!held.opened[index]) {
    held.converters[index] = iconv_open("UTF-16LE", kCodePages[index].iconvName);
    held.opened[index] = true;
  }
  return held.converters[index];
}

// Windows reads these code pages a character at a time: a lead byte and the byte after it,
// or one byte.
bool isLeadByte(UINT codePage, uint8_t byte) {
  switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    case 20932: return byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE);
    default: return false;
  }
}

// Where Windows' tables read a character otherwise than iconv's (measured against Wine 8,
// whose tables are Microsoft's): undefined bytes of the single-byte pages read as C1
// controls, the user-defined areas of the double-byte ones as private use, a few older
// mappings. A unit of 0 is a character Windows refuses. Sorted by code page, then code (the
// byte, or lead * 256 + trail).
struct zWindowsReading {
  UINT codePage;
  uint16_t first;
  uint16_t last;
  uint16_t unit;  // of first; the others follow one by one
};

#include "standin/code_page_readings.inc"

// Windows' reading of one character where it differs from iconv's: true with *unit set (0
// for refused); false where iconv reads it as Windows does.
bool windowsReading(UINT codePage, uint16_t code, uint16_t* unit) {
  // The first run that does not end before the code.
  const zWindowsReading* reading = std::lower_bound(
      std::begin(kWindowsReadings), std::end(kWindowsReadings), std::make_pair(codePage, code),
      [](const zWindowsReading& run, const std::pair<UINT, uint16_t>& key) {
        return run.codePage < key.first || (run.codePage == key.first && run.last < key.second);
      });
  if (reading == std::end(kWindowsReadings) || reading->codePage != codePage || code < reading->first) return false;
  *unit = reading->unit == 0 ? 0 : static_cast<uint16_t>(reading->unit + (code - reading->first));
  return true;
}

// One character of length 1 or 2 through iconv; the units made, 0 for a character the code
// page lacks. 20932 writes JIS X 0212 as a lead byte and a 7-bit trail byte, where EUC-JP
// puts 0x8F before two 8-bit ones.
int readCharacter(int index, const uint8_t* bytes, int length, char16_t* units) {
  char in[3];
  size_t inLength = 0;
  if (kCodePages[index].codePage == 20932 && length == 2 && bytes[0] >= 0xA1 && bytes[1] >= 0x21 && bytes[1] <= 0x7E) {
    in[inLength++] = static_cast<char>(0x8F);
    in[inLength++] = static_cast<char>(bytes[0]);
    in[inLength++] = static_cast<char>(bytes[1] | 0x80);
  } else {
    for (int i = 0; i < length; ++i) in[inLength++] = static_cast<char>(bytes[i]);
  }
  iconv_t cd = converter(index);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* from = in;
  char* to = out;
  size_t room = sizeof out;
  if (iconv(cd, &from, &inLength, &to, &room) == static_cast<size_t>(-1) || inLength != 0) return 0;
  // A composing code page (1255, 1258) holds its last character until told the text ends.
  if (iconv(cd, nullptr, nullptr, &to, &room) == static_cast<size_t>(-1)) return 0;
  int made = static_cast<int>((to - out) / 2);
  std::memcpy(units, out, static_cast<size_t>(made) * 2);
  return made;
}

}  // namespace

BOOL IsValidCodePage(UINT codePage) { return codePageIndex(codePage) >= 0; }

namespace {

// Appends units to text within capacity (text null: counts only); false when they do not fit.
bool emit(LPWSTR text, int capacity, int* count, const char16_t* units, int n) {
  if (text != nullptr) {
    if (*count + n > capacity) return false;
    std::memcpy(text + *count, units, static_cast<size_t>(n) * 2);
  }
  *count += n;
  return true;
}

// UTF-8 in runs through iconv, which reads it as Windows does.
int readUtf8(int index, DWORD flags, const char* bytes, size_t left, LPWSTR text, int capacity) {
  iconv_t cd = converter(index);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  int count = 0;
  char units[512];
  while (left > 0) {
    char* out = units;
    size_t room = sizeof units;
    size_t result = iconv(cd, &in, &left, &out, &room);
    if (!emit(text, capacity, &count, reinterpret_cast<char16_t*>(units), static_cast<int>((out - units) / 2))) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // A sequence UTF-8 does not allow, or one cut off at the end.
    if ((flags & MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    const char16_t replacement = 0xFFFD;
    if (!emit(text, capacity, &count, &replacement, 1)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    ++in;
    --left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return count;
}

// A single byte's reading, kept per code page once read: 1 with *unit, 0 for a byte Windows
// refuses, -1 where it is more than one unit (then read each time).
int readSingle(int index, uint8_t byte, char16_t* unit) {
  const int32_t kRefused = -1;
  const int32_t kMore = -2;
  thread_local int32_t readings[sizeof kCodePages / sizeof kCodePages[0]][256];
  thread_local bool filled[sizeof kCodePages / sizeof kCodePages[0]];
  if (!filled[index]) {
    UINT codePage = kCodePages[index].codePage;
    for (int b = 0; b < 256; ++b) {
      uint16_t windows = 0;
      char16_t units[8];
      uint8_t single = static_cast<uint8_t>(b);
      if (windowsReading(codePage, single, &windows)) {
        readings[index][b] = windows != 0 ? windows : kRefused;
      } else if (isLeadByte(codePage, single)) {
        readings[index][b] = kRefused;
      } else {
        int made = readCharacter(index, &single, 1, units);
        readings[index][b] = made == 1 ? units[0] : made == 0 ? kRefused : kMore;
      }
    }
    filled[index] = true;
  }
  if (readings[index][byte] == kMore) return -1;
  if (readings[index][byte] == kRefused) return 0;
  *unit = static_cast<char16_t>(readings[index][byte]);
  return 1;
}

// The other code pages a character at a time, Windows' own readings first.
int readCharacters(int index, DWORD flags, const uint8_t* bytes, size_t left, LPWSTR text, int capacity) {
  UINT codePage = kCodePages[index].codePage;
  int count = 0;
  size_t at = 0;
  while (at < left) {
    int length = isLeadByte(codePage, bytes[at]) && at + 1 < left ? 2 : 1;
    char16_t units[8];
    uint16_t unit = 0;
    uint16_t code = static_cast<uint16_t>(length == 2 ? bytes[at] * 256 + bytes[at + 1] : bytes[at]);
    int made = length == 1 ? readSingle(index, bytes[at], &units[0]) : -1;
    if (made < 0 && windowsReading(codePage, code, &unit)) {
      units[0] = unit;
      made = unit != 0 ? 1 : 0;
    }
    if (made < 0) made = readCharacter(index, bytes + at, length, units);
    if (made == 0) {
      if ((flags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // The byte Windows cannot read goes; the one after it begins the next character.
      units[0] = 0xFFFD;
      made = 1;
      length = 1;
    }
    if (!emit(text, capacity, &count, units, made)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    at += static_cast<size_t>(length);
  }
  return count;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR text,
                        int capacity) {
  if (bytes == nullptr || byteCount == 0 || capacity < 0 || (text == nullptr && capacity != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (codePage == CP_ACP) codePage = GetACP();
  int index = codePageIndex(codePage);
  if (index < 0 || converter(index) == reinterpret_cast<iconv_t>(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 takes no flag but MB_ERR_INVALID_CHARS; the others MB_PRECOMPOSED beside it.
  DWORD allowed = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
  if ((flags & ~allowed) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Any negative count means a NUL-terminated text, the NUL converted too.
  size_t left = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
  if (codePage == CP_UTF8) return readUtf8(index, flags, bytes, left, text, capacity);
  return readCharacters(index, flags, reinterpret_cast<const uint8_t*>(bytes), left, text, capacity);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int unitCount, LPSTR bytes,
                        int capacity, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // UTF-8, or the ANSI code page without best fit (WC_NO_BEST_FIT_CHARS, or the stand-in's
  // only way): a unit it lacks is '?', and *usedDefaultChar tells so. UTF-8 takes neither.
  bool ansi = codePage == CP_ACP || codePage == GetACP();
  if ((codePage != CP_UTF8 && !ansi) || (flags & ~static_cast<DWORD>(ansi ? WC_NO_BEST_FIT_CHARS : 0)) != 0 ||
      defaultChar != nullptr || (usedDefaultChar != nullptr && !ansi) || text == nullptr || unitCount == 0 ||
      capacity < 0 || (bytes == nullptr && capacity != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string units = unitCount < 0 ? std::u16string(text, std::char_traits<char16_t>::length(text) + 1)
                                       : std::u16string(text, static_cast<size_t>(unitCount));
  std::string made;
  if (ansi) {
    bool lost = false;
    for (size_t start = 0; start <= units.size(); ++start) {
      size_t end = units.find(u'\0', start);
      made += standin::ansiBytes(units.substr(start, end == std::u16string::npos ? end : end - start), &lost);
      if (end == std::u16string::npos) break;
      made += '\0';
      start = end;
    }
    if (usedDefaultChar != nullptr) *usedDefaultChar = lost ? TRUE : FALSE;
  } else {
    made = standin::utf8Text(units);
  }
  if (capacity == 0) return static_cast<int>(made.size());
  if (made.size() > static_cast<size_t>(capacity)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(bytes, made.data(), made.size());
  return static_cast<int>(made.size());
}

// Wine's code page for a process started with LANG=C.UTF-8, and Western Windows' own.
UINT GetACP(void) { return 1252; }

namespace standin {

std::u16string ansiText(const char* bytes, int length) {
  if (bytes == nullptr) return std::u16string();
  if (length < 0) length = static_cast<int>(std::strlen(bytes));
  if (length == 0) return std::u16string();
  std::u16string text(static_cast<size_t>(length), u'\0');
  int made = MultiByteToWideChar(CP_ACP, 0, bytes, length, &text[0], length);
  text.resize(static_cast<size_t>(made > 0 ? made : 0));
  return text;
}

// As Windows' WideCharToMultiByte to the ANSI code page without best fit: a unit the code page
// lacks becomes '?', so a surrogate pair becomes "??" (measured under Wine 8).
std::string ansiBytes(const std::u16string& text, bool* lost) {
  thread_local std::map<char16_t, char> bytesOf;
  if (bytesOf.empty()) {
    int index = codePageIndex(GetACP());
    for (int b = 1; b < 256; ++b) {
      char16_t unit = 0;
      if (readSingle(index, static_cast<uint8_t>(b), &unit) == 1) bytesOf.emplace(unit, static_cast<char>(b));
    }
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit == 0) break;
    auto found = bytesOf.find(unit);
    bytes += found != bytesOf.end() ? found->second : '?';
    if (found == bytesOf.end() && lost != nullptr) *lost = true;
  }
  return bytes;
}

size_t utf8Into(const char16_t* text, size_t length, char* bytes, size_t size) {
  size_t at = 0;
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    char units[4];
    size_t n = 0;
    if (c < 0x80) {
      units[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      units[n++] = static_cast<char>(0xC0 | (c >> 6));
      units[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      units[n++] = static_cast<char>(0xE0 | (c >> 12));
      units[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      units[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      units[n++] = static_cast<char>(0xF0 | (c >> 18));
      units[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      units[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      units[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (at + n > size) break;
    std::memcpy(bytes + at, units, n);
    at += n;
  }
  return at;
}

std::string utf8Text(const std::u16string& text) {
  // At most three bytes a unit: a pair of units is one four-byte character.
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(utf8Into(text.data(), text.size(), &bytes[0], bytes.size()));
  return bytes;
}

std::u16string utf8Units(const std::string& bytes) {
  if (bytes.empty()) return std::u16string();
  std::u16string text(bytes.size(), u'\0');
  int made = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                 static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(made > 0 ? made : 0));
  return text;
}

std::u16string wideText(LPCWSTR text, int length) {
  if (text == nullptr) return std::u16string();
  if (length < 0) return std::u16string(text);
  return std::u16string(text, static_cast<size_t>(length));
}

}  // namespace standin
