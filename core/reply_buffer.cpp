// Reply collection with doubling growth up to the limit, so that a reply costs linear time
// whatever its size and however it is split.
#include "core/reply_buffer.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kFirstBlock = 65536;
}  // namespace

zReplyBuffer::zReplyBuffer(uint32_t limit)
    : mpData(nullptr),
      mLength(0),
      mCapacity(0),
      mLimit(limit),
      mStreamLength(0) {}

zReplyBuffer::~zReplyBuffer() { delete[] mpData; }

int zReplyBuffer::append(const char* data, uint32_t n) {
  if (n == 0) return 1;
  mStreamLength += n;
  uint32_t room = mLength < mLimit ? mLimit - mLength : 0;
  uint32_t keep = n < room ? n : room;
  int whole = keep == n;
  if (keep == 0) return whole;
  uint32_t needed = mLength + keep + 1;
  if (needed > mCapacity) {
    uint32_t capacity = mCapacity == 0 ? kFirstBlock : mCapacity;
    while (capacity < needed) capacity = capacity > mLimit / 2 ? mLimit + 1 : capacity * 2;
    if (!moveToBlock(capacity)) return 0;
  }
  std::memcpy(mpData + mLength, data, keep);
  mLength += keep;
  mpData[mLength] = '\0';
  return whole;
}

bool zReplyBuffer::moveToBlock(uint32_t capacity) {
  char* block = new (std::nothrow) char[capacity];
  if (block == nullptr) return false;
  if (mLength > 0) std::memcpy(block, mpData, mLength);
  block[mLength] = '\0';
  delete[] mpData;
  mpData = block;
  mCapacity = capacity;
  return true;
}

bool zReplyBuffer::reserve(uint32_t bytes) {
  // Exactly what is asked: a doubling could take twice the memory the reply needs.
  uint32_t needed = (bytes < mLimit ? bytes : mLimit) + 1;
  return needed <= mCapacity || moveToBlock(needed);
}

void zReplyBuffer::clear() {
  mLength = 0;
  mStreamLength = 0;
  if (mpData != nullptr) mpData[0] = '\0';
}

void zReplyBuffer::release() {
  clear();
  delete[] mpData;
  mpData = nullptr;
  mCapacity = 0;
}

void zReplyBuffer::truncate(uint32_t n) {
  if (n >= mLength) return;
  mLength = n;
  mpData[mLength] = '\0';
}

void zReplyBuffer::replaceNulBytes() {
  // NUL bytes are rare: memchr skips the text between them a word at a time.
  if (mpData == nullptr) return;
  char* end = mpData + mLength;
  for (char* nul = mpData; (nul = static_cast<char*>(std::memchr(nul, '\0', static_cast<size_t>(end - nul)))) != nullptr;)
    *nul++ = ' ';
}
