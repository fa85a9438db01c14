// zReplyBuffer: the reply a session is collecting, as bytes with a NUL after them. It keeps
// at most a set number of bytes and drops the rest while counting every byte, so that a
// reply of any length is read to its end in bounded memory; each protocol finds the end of
// its own replies (POP's "." line: core/pop_reply.h).
#pragma once

#include <cstdint>

class zReplyBuffer {
 public:
  explicit zReplyBuffer(uint32_t limit);
  virtual ~zReplyBuffer();
  zReplyBuffer(const zReplyBuffer&) = delete;
  zReplyBuffer& operator=(const zReplyBuffer&) = delete;

  // Keeps what fits under the limit. 1 when every byte was kept; 0 when some were dropped
  // (past the limit, or the block could not grow).
  virtual int append(const char* data, uint32_t n);
  // Grows the block at once to hold a reply of bytes (up to the limit), so that a reply of
  // about that size is collected without growing on the way; false without memory.
  bool reserve(uint32_t bytes);
  // Empties the text and starts a new reply; the block stays for the next one.
  virtual void clear();
  // Empties the text and frees the block.
  void release();
  void truncate(uint32_t n);
  void setLimit(uint32_t limit) { mLimit = limit; }
  // NUL bytes become blanks, so that text functions see every line of the reply.
  void replaceNulBytes();

  // Bytes appended since clear(), kept or dropped: with where the reply ends, how many of the
  // last block lie after it.
  uint32_t streamLength() const { return mStreamLength; }

  const char* text() const { return mpData != nullptr ? mpData : ""; }
  uint32_t length() const { return mLength; }
  uint32_t capacity() const { return mCapacity; }

 private:
  // Moves the text into a new block of capacity bytes; false without memory.
  bool moveToBlock(uint32_t capacity);

  char* mpData;
  uint32_t mLength;
  uint32_t mCapacity;
  uint32_t mLimit;
  uint32_t mStreamLength;  // bytes appended since clear(), kept or not
};
