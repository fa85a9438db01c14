// Base64 and quoted-printable decoding for encoded words and bodies; base64 encoding.
#include "core/transfer_encodings.h"

namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool decodeBase64(const char* in, int32_t length, char* out, int32_t* outLength, zEncodedForm form) {
  uint32_t bits = 0;
  int32_t held = 0;  // sextets in bits
  int32_t n = 0;
  int32_t i = 0;
  for (; i < length; ++i) {
    int value = base64Value(in[i]);
    if (value < 0) {
      if (in[i] == '=') break;
      if (form == zEncodedForm::Word) return false;
      continue;
    }
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++held == 4) {
      out[n++] = static_cast<char>(bits >> 16);
      out[n++] = static_cast<char>(bits >> 8);
      out[n++] = static_cast<char>(bits);
      bits = 0;
      held = 0;
    }
  }
  if (form == zEncodedForm::Word) {
    // Padding only at the end, up to the quantum; a lone sextet holds no byte.
    int32_t padding = 0;
    for (; i < length; ++i) {
      if (in[i] != '=') return false;
      ++padding;
    }
    if (held == 1 || (padding > 0 && held + padding != 4)) return false;
  }
  if (held >= 2) out[n++] = static_cast<char>(bits >> (held * 6 - 8));
  if (held == 3) out[n++] = static_cast<char>(bits >> 2);
  *outLength = n;
  return true;
}

int32_t encodeBase64(const char* in, int32_t length, char* out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int32_t n = 0;
  for (int32_t i = 0; i < length; i += 3) {
    int32_t left = length - i;
    uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (left > 1) bits |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    if (left > 2) bits |= static_cast<unsigned char>(in[i + 2]);
    out[n++] = kDigits[(bits >> 18) & 63];
    out[n++] = kDigits[(bits >> 12) & 63];
    out[n++] = left > 1 ? kDigits[(bits >> 6) & 63] : '=';
    out[n++] = left > 2 ? kDigits[bits & 63] : '=';
  }
  return n;
}

bool decodeQuotedPrintable(const char* in, int32_t length, char* out, int32_t* outLength,
                           zEncodedForm form) {
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = in[i];
    if (c == '_' && form == zEncodedForm::Word) {
      out[n++] = ' ';
      continue;
    }
    if (c != '=') {
      out[n++] = c;
      continue;
    }
    int high = i + 1 < length ? hexValue(in[i + 1]) : -1;
    int low = i + 2 < length ? hexValue(in[i + 2]) : -1;
    if (high >= 0 && low >= 0) {
      out[n++] = static_cast<char>(high * 16 + low);
      i += 2;
      continue;
    }
    if (form == zEncodedForm::Word) return false;
    // A soft line break: '=' and blanks before the line end; the text cut off after '=' or
    // after half an escape ends there.
    int32_t j = i + 1;
    while (j < length && isBlank(in[j])) ++j;
    if (j < length && in[j] == '\r') ++j;
    if (j < length && in[j] == '\n') {
      i = j;
      continue;
    }
    if (j >= length || (high >= 0 && i + 2 >= length)) break;
    out[n++] = c;
  }
  *outLength = n;
  return true;
}
