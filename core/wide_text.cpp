// The UTF-16 area of decoded text and the characters that are not shown as they are.
#include "core/wide_text.h"

zWideText::zWideText(WCHAR* out, int32_t capacity) : mpOut(out), mCapacity(capacity) {
  if (mCapacity < 0 || mpOut == nullptr) mCapacity = 0;
}

void zWideText::put(uint32_t codePoint) {
  if (mFull) return;
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    codePoint = REPLACEMENT_CHARACTER;
  if (codePoint >= 0x10000) {
    if (!fits(2)) {
      mFull = true;
      return;
    }
    codePoint -= 0x10000;
    mpOut[mLength++] = static_cast<WCHAR>(0xD800 + (codePoint >> 10));
    mpOut[mLength++] = static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF));
    return;
  }
  if (!fits(1)) {
    mFull = true;
    return;
  }
  mpOut[mLength++] = static_cast<WCHAR>(codePoint);
}

void zWideText::putUnits(const WCHAR* units, int32_t n) {
  if (mFull || n <= 0) return;
  int32_t take = n;
  if (!fits(take)) {
    mFull = true;
    take = mCapacity - 1 - mLength;
    if (take <= 0) return;
    if (units[take - 1] >= 0xD800 && units[take - 1] <= 0xDBFF) --take;
  }
  for (int32_t i = 0; i < take; ++i) mpOut[mLength + i] = units[i];
  mLength += take;
}

int32_t zWideText::finish() {
  if (mCapacity > 0) mpOut[mLength] = 0;
  return mLength;
}

namespace {

bool unshown(WCHAR unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

}  // namespace

void replaceUnshown(WCHAR* units, int32_t length, zShownText kind) {
  for (int32_t i = 0; i < length; ++i) {
    WCHAR unit = units[i];
    if (!unshown(unit)) continue;
    bool space = unit == '\t' || unit == '\r' || unit == '\n';
    if (kind == zShownText::Lines) {
      if (unit == '\t') continue;
      if (unit == '\r' && i + 1 < length && units[i + 1] == '\n') {
        ++i;
        continue;
      }
    }
    units[i] = static_cast<WCHAR>(space ? ' ' : REPLACEMENT_CHARACTER);
  }
}
