// zCharBuffer: a byte count and an exact-size block with a NUL after the data; the socket
// layer keeps its outgoing bytes in one. Every block is cleared before it is freed, since
// the outgoing bytes include the password.
#pragma once

#include <cstdint>

class zCharBuffer {
 public:
  zCharBuffer();
  ~zCharBuffer();
  zCharBuffer(const zCharBuffer&) = delete;
  zCharBuffer& operator=(const zCharBuffer&) = delete;

  // Both return 1, or 0 with nothing changed when the new block cannot be allocated.
  int append(const char* data, uint32_t n);
  int consume(uint32_t n);  // n above mLength consumes everything

  uint32_t mLength;
  char* mpChars;
};
