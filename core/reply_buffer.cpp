// Reply collection with doubling growth up to the limit, and a running match for the final
// "." line, so that a reply costs linear time whatever its size and however it is split.
#include "core/reply_buffer.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kFirstBlock = 65536;
const char kEnd[] = "\r\n.\r\n";
// The start of a reply counts as the start of a line, as if CR LF had gone before it.
const int kLineStart = 2;
}  // namespace

zReplyBuffer::zReplyBuffer(uint32_t limit)
    : mpData(nullptr),
      mLength(0),
      mCapacity(0),
      mLimit(limit),
      mStreamLength(0),
      mEndMatch(kLineStart),
      mTerminator(-1) {}

zReplyBuffer::~zReplyBuffer() { delete[] mpData; }

void zReplyBuffer::scan(const char* data, uint32_t n) {
  for (uint32_t i = 0; i < n && mTerminator < 0; ++i) {
    if (mEndMatch == 0) {
      // Nothing matched: skip to the next CR at once.
      const void* hit = std::memchr(data + i, '\r', n - i);
      if (hit == nullptr) break;
      i = static_cast<uint32_t>(static_cast<const char*>(hit) - data);
    }
    char c = data[i];
    if (c == kEnd[mEndMatch])
      ++mEndMatch;
    else
      mEndMatch = c == '\r' ? 1 : 0;
    if (mEndMatch == 5) mTerminator = static_cast<int32_t>(mStreamLength + i - 2);
  }
  mStreamLength += n;
}

int zReplyBuffer::append(const char* data, uint32_t n) {
  if (n == 0) return 1;
  if (mTerminator < 0) scan(data, n);
  uint32_t room = mLength < mLimit ? mLimit - mLength : 0;
  uint32_t keep = n < room ? n : room;
  int whole = keep == n;
  if (keep == 0) return whole;
  uint32_t needed = mLength + keep + 1;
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
  std::memcpy(mpData + mLength, data, keep);
  mLength += keep;
  mpData[mLength] = '\0';
  return whole;
}

void zReplyBuffer::clear() {
  mLength = 0;
  mStreamLength = 0;
  mEndMatch = kLineStart;
  mTerminator = -1;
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
  for (uint32_t i = 0; i < mLength; ++i)
    if (mpData[i] == '\0') mpData[i] = ' ';
}
