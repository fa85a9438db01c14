// The decimal number at the start of a counted text, in its three readings: 64-bit,
// held to 32 bits, and taken modulo 2^32.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "core/decimal.h"

// Runs one table of texts through three parsers and holds each result against its own column, then
// checks that a given length bounds what is read. The wide value explains the other two:
// 2147483648 is held at INT32_MAX when clamped and becomes INT32_MIN modulo 2^32. Text beyond 64
// bits stops at the int64 limit first, so its wrapped reading is -1 or 0, the low 32 bits of
// INT64_MAX or INT64_MIN.
TEST(Decimal, EachReadingOfTheNumberAtTheStart) {
  struct Case {
    const char* name;
    std::string text;
    int64_t wide;
    int32_t clamped;
    int32_t wrapped;
  };
  const std::string zeros(300, '0');
  const Case cases[] = {
      {"empty", "", 0, 0, 0},
      {"no digit", "abc", 0, 0, 0},
      {"a digit", "7", 7, 7, 7},
      {"plus sign", "+42", 42, 42, 42},
      {"minus sign", "-42", -42, -42, -42},
      {"a sign alone", "-", 0, 0, 0},
      {"two signs", "+-5", 0, 0, 0},
      {"a blank after the sign", "- 5", 0, 0, 0},
      {"white space before", " \t\r\n\v\f12", 12, 12, 12},
      {"leading zeros", "00900", 900, 900, 900},
      {"leading zeros after a sign", "-0005", -5, -5, -5},
      {"leading zeros far past any small work area", zeros + "12", 12, 12, 12},
      {"trailing text", "12 uid-12", 12, 12, 12},
      {"ends at a comma", "110,0", 110, 110, 110},
      {"ends at a line end", "3\r\n4", 3, 3, 3},
      {"a NUL inside", std::string("12\0" "34", 5), 12, 12, 12},
      {"no hexadecimal", "0x1f", 0, 0, 0},
      {"the largest int32", "2147483647", 2147483647, INT32_MAX, INT32_MAX},
      {"one past the largest int32", "2147483648", 2147483648LL, INT32_MAX, INT32_MIN},
      {"the smallest int32", "-2147483648", -2147483648LL, INT32_MIN, INT32_MIN},
      {"one below the smallest int32", "-2147483649", -2147483649LL, INT32_MIN, INT32_MAX},
      {"2^32 - 5", "4294967291", 4294967291LL, INT32_MAX, -5},
      {"2^32", "4294967296", 4294967296LL, INT32_MAX, 0},
      {"the largest int64", "9223372036854775807", INT64_MAX, INT32_MAX, -1},
      {"one past the largest int64", "9223372036854775808", INT64_MAX, INT32_MAX, -1},
      {"far past the largest int64", "99999999999999999999999", INT64_MAX, INT32_MAX, -1},
      {"the smallest int64", "-9223372036854775808", INT64_MIN, INT32_MIN, 0},
      {"far below the smallest int64", "-99999999999999999999999", INT64_MIN, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size comes from the string and not from a NUL, so the text with a NUL inside is passed
    // with all 5 characters and the NUL itself has to end the number.
    EXPECT_EQ(decimalPrefix(c.text.data(), c.text.size()), c.wide);
    EXPECT_EQ(decimalPrefixClamped(c.text.data(), c.text.size()), c.clamped);
    EXPECT_EQ(decimalPrefixWrapped(c.text.data(), c.text.size()), c.wrapped);
  }
}

// The length is the end of the text: nothing past it is read, digits and white space alike.
TEST(Decimal, NothingPastTheLengthIsRead) {
  struct Case {
    const char* text;
    size_t length;
    int64_t value;
  };
  // Each literal goes on past its length with characters that would change the result: "12345"
  // held to 2 gives 12, and "0009" held to 3 gives 0, not 9.
  const Case cases[] = {
      {"12345", 2, 12}, {"12345", 0, 0}, {"  7", 2, 0}, {"-9", 1, 0}, {"0009", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.length));
    EXPECT_EQ(decimalPrefix(c.text, c.length), c.value);
  }
  // A null text counts as empty even when the length says 5, so the pointer has to be tested
  // before the first read.
  EXPECT_EQ(decimalPrefix(nullptr, 5), 0);
}
