// Reply collection with doubling growth, so a listing of any size up to the limit costs
// linear time to collect and to search.
#include "core/reply_buffer.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kFirstBlock = 64000;
}

zReplyBuffer::zReplyBuffer(uint32_t limit)
    : mpData(nullptr), mLength(0), mCapacity(0), mLimit(limit), mScanned(0) {}

zReplyBuffer::~zReplyBuffer() { delete[] mpData; }

int zReplyBuffer::append(const char* data, uint32_t n) {
  if (n > mLimit || mLength > mLimit - n) return 0;
  uint32_t needed = mLength + n + 1;
  if (needed > mCapacity) {
    uint32_t capacity = mCapacity == 0 ? kFirstBlock : mCapacity;
    while (capacity < needed) capacity = capacity > mLimit / 2 ? mLimit + 1 : capacity * 2;
    char* block = new (std::nothrow) char[capacity];
    if (block == nullptr) return 0;
    if (mLength > 0) std::memcpy(block, mpData, mLength);
    delete[] mpData;
    mpData = block;
    mCapacity = capacity;
  }
  if (n > 0) std::memcpy(mpData + mLength, data, n);
  mLength += n;
  mpData[mLength] = '\0';
  return 1;
}

void zReplyBuffer::clear() {
  mLength = 0;
  mScanned = 0;
  if (mpData != nullptr) mpData[0] = '\0';
}

void zReplyBuffer::dropFront(uint32_t n) {
  if (n >= mLength) {
    clear();
    return;
  }
  std::memmove(mpData, mpData + n, mLength - n + 1);
  mLength -= n;
  mScanned = 0;
}

void zReplyBuffer::truncate(uint32_t n) {
  if (n >= mLength) return;
  mLength = n;
  mpData[mLength] = '\0';
  if (mScanned > mLength) mScanned = mLength;
}

int32_t zReplyBuffer::findLineFeed(uint32_t from) const {
  if (from >= mLength) return -1;
  const void* hit = std::memchr(mpData + from, '\n', mLength - from);
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - mpData);
}

int32_t zReplyBuffer::findTerminator() {
  static const char kEnd[] = "\r\n.\r\n";
  if (mLength >= 3 && std::memcmp(mpData, ".\r\n", 3) == 0) return 0;
  // A terminator may straddle the bytes searched before and the new ones.
  uint32_t at = mScanned > 4 ? mScanned - 4 : 0;
  for (; at + 5 <= mLength; ++at) {
    const void* hit = std::memchr(mpData + at, '\r', mLength - at - 4);
    if (hit == nullptr) break;
    at = static_cast<uint32_t>(static_cast<const char*>(hit) - mpData);
    if (std::memcmp(mpData + at, kEnd, 5) == 0) {
      mScanned = mLength;
      return static_cast<int32_t>(at + 2);
    }
  }
  mScanned = mLength;
  return -1;
}
