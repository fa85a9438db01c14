// The decimal number at the start of a text: one reading for every number the program is
// given, in a server's reply, a seen-message cache, the settings file and a key=value line.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads text[0, length) and never a byte past it: white space (blank, tab, CR, LF, VT, FF)
// is skipped, then one optional "+" or "-", then decimal digits up to the first byte that is
// not one (a NUL, a blank, a comma) or the end of the length. Leading zeros are read like any
// digit, however many there are. No digit gives 0. A value beyond the 64-bit range is the
// end of the range it lies past, INT64_MAX or INT64_MIN.
int64_t decimalPrefix(const char* text, size_t length);

// The same held to the 32-bit range: beyond it, INT32_MAX or INT32_MIN. For what a server
// counts or numbers, so that a huge value reads as the largest, never as a small one.
int32_t decimalPrefixClamped(const char* text, size_t length);

// The same taken modulo 2^32 after the 64-bit bound, so that the digits of 2^32 - 5 read as
// -5: the settings file has always been read so, and files written so still read the same.
int32_t decimalPrefixWrapped(const char* text, size_t length);
