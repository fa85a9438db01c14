// zWideText: the fixed area UTF-16 text the user reads is decoded into, and the one rule for
// the characters from a server that must not reach the screen as they are.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// The replacement for a byte sequence no charset reads and for a character that is not shown
// as it is: a visible mark in every font.
const uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Text appended into capacity WCHARs, the terminating zero included. What does not fit is cut
// at a whole character (a surrogate pair goes whole or not at all) and mFull says so; nothing
// is ever written past the area.
struct zWideText {
  zWideText(WCHAR* out, int32_t capacity);

  // Room for n more units before the terminating zero.
  bool fits(int32_t n) const { return mLength + n <= mCapacity - 1; }
  void put(uint32_t codePoint);
  // Copies n units, cut before a high surrogate that would lose its pair.
  void putUnits(const WCHAR* units, int32_t n);
  // Writes the terminating zero and returns the length.
  int32_t finish();

  WCHAR* mpOut;
  int32_t mCapacity;
  int32_t mLength = 0;
  bool mFull = false;
};

// Whether a character reaches the screen as it is. Control characters (C0, DEL, C1) and the
// bidirectional embeddings, overrides and isolates (U+202A..202E, U+2066..2069) do not: a
// subject must not reorder or hide the text around it. In a line of a header, tab, CR and LF
// become spaces; in a preview, CR LF pairs and tabs stay. Every other one becomes
// REPLACEMENT_CHARACTER, in place.
enum class zShownText { Line, Lines };
void replaceUnshown(WCHAR* units, int32_t length, zShownText kind);
