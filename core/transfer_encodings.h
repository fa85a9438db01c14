// Base64 and quoted-printable, as an encoded word of a header (RFC 2047's B and Q) and as a
// body's Content-Transfer-Encoding (RFC 2045) have them.
#pragma once

#include <cstdint>

enum class zEncodedForm {
  // An encoded word: refused (false) for any character or sequence the encoding does not
  // allow; Q reads '_' as a space.
  Word,
  // A body, perhaps cut off mid-way: what the encoding does not allow is skipped (base64) or
  // kept as it is (a quoted-printable '=' that starts no escape), soft line breaks are taken
  // out, and a base64 quantum or a '=' escape cut off at the end gives the whole bytes it
  // holds. Never refused.
  Body,
};

// Each writes at most length bytes to out and sets *outLength.
bool decodeBase64(const char* in, int32_t length, char* out, int32_t* outLength, zEncodedForm form);
// Base64 with padding (RFC 4648): writes 4 * ((length + 2) / 3) bytes to out, no NUL, and
// returns that count.
int32_t encodeBase64(const char* in, int32_t length, char* out);
bool decodeQuotedPrintable(const char* in, int32_t length, char* out, int32_t* outLength,
                           zEncodedForm form);
