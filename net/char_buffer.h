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

  // Results: 1 when done, or when there is nothing to do (n 0, null data); 0 with nothing
  // changed when the new block cannot be allocated or its size cannot be described.
  int append(const char* data, uint32_t n);  // the n bytes after the held ones
  int consume(uint32_t n);  // the first n bytes; n at or above mLength: everything, and 1

  uint32_t mLength;
  char* mpChars;
};
