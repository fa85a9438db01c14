// Reading the decimal number at the start of a counted text.
#include "core/decimal.h"

namespace {

bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int64_t decimalPrefix(const char* text, size_t length) {
  if (text == nullptr) return 0;
  size_t at = 0;
  while (at < length && isWhiteSpace(text[at])) ++at;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // The magnitude is gathered up to 2^63, which the negative end of the range needs; past
  // it the value is the end of the range, whatever digits follow.
  const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
    unsigned digit = static_cast<unsigned>(text[at] - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

int32_t decimalPrefixClamped(const char* text, size_t length) {
  int64_t value = decimalPrefix(text, length);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t decimalPrefixWrapped(const char* text, size_t length) {
  return static_cast<int32_t>(static_cast<uint32_t>(decimalPrefix(text, length)));
}
