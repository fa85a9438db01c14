// Bytes as lower-case hexadecimal text and back, for tests that hold binary data as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string hexOf(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

inline std::string hexOf(const std::string& bytes) {
  return hexOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each pair of digits as one byte; a last lone digit is left out.
inline std::string bytesOfHex(const std::string& text) {
  std::string bytes;
  for (size_t at = 0; at + 1 < text.size(); at += 2)
    bytes.push_back(static_cast<char>(std::stoul(text.substr(at, 2), nullptr, 16)));
  return bytes;
}
