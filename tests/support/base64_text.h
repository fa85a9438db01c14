// Text as the base64 a SASL exchange carries, for tests that compare what a session sent.
#pragma once

#include <string>
#include <vector>

#include "core/transfer_encodings.h"

inline std::string base64Of(const std::string& plain) {
  std::vector<char> encoded(plain.size() * 2 + 4);
  return std::string(encoded.data(), static_cast<size_t>(encodeBase64(plain.data(), static_cast<int32_t>(plain.size()),
                                                                      encoded.data())));
}
