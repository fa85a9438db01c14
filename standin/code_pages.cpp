// Stand-in for the code-page conversion of Windows (MultiByteToWideChar) over iconv, with the
// code pages that Windows and Wine both have and the refusals Windows gives.
#include "platform/winapi.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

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

// One converter per code page and thread, opened on first use: opening one costs far more
// than a conversion.
iconv_t converter(int index) {
  thread_local iconv_t converters[sizeof kCodePages / sizeof kCodePages[0]];
  thread_local bool opened[sizeof kCodePages / sizeof kCodePages[0]];
  if (!opened[index]) {
    converters[index] = iconv_open("UTF-16LE", kCodePages[index].iconvName);
    opened[index] = true;
  }
  return converters[index];
}

}  // namespace

BOOL IsValidCodePage(UINT codePage) { return codePageIndex(codePage) >= 0; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR text,
                        int capacity) {
  if (bytes == nullptr || byteCount == 0 || capacity < 0 || (text == nullptr && capacity != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int index = codePageIndex(codePage);
  if (index < 0) {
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
  iconv_t cd = converter(index);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  int count = 0;
  char units[512];
  // The last round flushes what a composing code page (1255, 1258) still holds.
  for (bool last = false; !last;) {
    last = left == 0;
    char* out = units;
    size_t room = sizeof units;
    size_t result = last ? iconv(cd, nullptr, nullptr, &out, &room) : iconv(cd, &in, &left, &out, &room);
    int made = static_cast<int>((out - units) / 2);
    if (text != nullptr) {
      if (count + made > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      std::memcpy(text + count, units, static_cast<size_t>(made) * 2);
    }
    count += made;
    if (result != static_cast<size_t>(-1) || errno == E2BIG) {
      if (last && result == static_cast<size_t>(-1)) last = false;
      continue;
    }
    if (last) break;
    // A sequence the code page lacks, or one cut off at the end.
    if ((flags & MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (text != nullptr) {
      if (count + 1 > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      text[count] = 0xFFFD;
    }
    ++count;
    ++in;
    --left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return count;
}
