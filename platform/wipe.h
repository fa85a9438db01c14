// Clearing memory that held a secret (a password, a command carrying one) before it is
// freed, in a way the compiler does not leave out.
#pragma once

#include <cstddef>

inline void wipeBytes(void* block, size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}
