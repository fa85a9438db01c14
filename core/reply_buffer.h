// zReplyBuffer: the reply a session is collecting, as bytes with a NUL after them. It grows
// as a reply needs, up to a fixed limit, and finds the end of a multi-line reply without
// searching again what it searched before.
#pragma once

#include <cstdint>

class zReplyBuffer {
 public:
  explicit zReplyBuffer(uint32_t limit);
  ~zReplyBuffer();
  zReplyBuffer(const zReplyBuffer&) = delete;
  zReplyBuffer& operator=(const zReplyBuffer&) = delete;

  // 1 when the bytes were added; 0, with nothing changed, when they would pass the limit
  // or the block cannot grow.
  int append(const char* data, uint32_t n);
  void clear();
  void dropFront(uint32_t n);
  void truncate(uint32_t n);

  // Offset of the first LF from offset from, or -1.
  int32_t findLineFeed(uint32_t from) const;
  // Offset at which the terminating "." line of a multi-line reply starts (0 when the reply
  // is that line alone), or -1 while it has not arrived.
  int32_t findTerminator();

  const char* text() const { return mpData != nullptr ? mpData : ""; }
  uint32_t length() const { return mLength; }

 private:
  char* mpData;
  uint32_t mLength;
  uint32_t mCapacity;
  uint32_t mLimit;
  uint32_t mScanned;  // bytes already searched for the terminator
};
