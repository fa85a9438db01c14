// zCharBuffer keeps exact sizes: every change copies the remaining bytes into a new block.
#include "net/char_buffer.h"

#include <cstring>
#include <new>

#include "platform/wipe.h"

namespace {

// A password passes through the send queue: every block is cleared before it is freed.
void wipeAndFree(char* block, uint32_t length) {
  if (block == nullptr) return;
  wipeBytes(block, static_cast<size_t>(length) + 1);
  delete[] block;
}

}  // namespace

zCharBuffer::zCharBuffer() : mLength(0), mpChars(nullptr) {}

zCharBuffer::~zCharBuffer() { wipeAndFree(mpChars, mLength); }

int zCharBuffer::append(const char* data, uint32_t n) {
  if (n == 0 || data == nullptr) return 1;
  if (n > UINT32_MAX - 1 - mLength) return 0;
  char* block = new (std::nothrow) char[static_cast<size_t>(mLength) + n + 1];
  if (block == nullptr) return 0;
  if (mpChars != nullptr) std::memcpy(block, mpChars, mLength);
  std::memcpy(block + mLength, data, n);
  block[mLength + n] = '\0';
  wipeAndFree(mpChars, mLength);
  mpChars = block;
  mLength += n;
  return 1;
}

int zCharBuffer::consume(uint32_t n) {
  if (n >= mLength) {
    wipeAndFree(mpChars, mLength);
    mpChars = nullptr;
    mLength = 0;
    return 1;
  }
  if (n == 0) return 1;
  char* block = new (std::nothrow) char[mLength - n + 1];
  if (block == nullptr) return 0;
  std::memcpy(block, mpChars + n, mLength - n + 1);
  wipeAndFree(mpChars, mLength);
  mpChars = block;
  mLength -= n;
  return 1;
}
