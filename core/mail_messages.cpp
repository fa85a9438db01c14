// The header list: entries are filled in order, so the messages stay oldest first.
#include "core/mail_messages.h"

#include <cstdint>
#include <cstring>
#include <new>

zString::zString(const char* text) : mpChars(nullptr) {
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  mpChars = new (std::nothrow) char[length + 1];
  if (mpChars != nullptr) std::memcpy(mpChars, text, length + 1);
}

zString::~zString() { delete[] mpChars; }

zPointerArray::zPointerArray(int32_t capacity) : mpItems(nullptr), mCapacity(0), mCount(0) {
  if (capacity < 1) capacity = 1;
  mpItems = new (std::nothrow) void*[static_cast<size_t>(capacity)]();
  if (mpItems != nullptr) mCapacity = capacity;
}

zPointerArray::~zPointerArray() { delete[] mpItems; }

int32_t zPointerArray::indexOf(const void* item) const {
  for (int32_t i = 0; i < mCapacity; ++i)
    if (mpItems[i] == item) return i;
  return -1;
}

void zPointerArray::removeAt(int32_t index) {
  if (index < 0 || index >= mCapacity) return;
  int32_t last = mCount < mCapacity ? mCount : mCapacity - 1;
  for (int32_t i = index; i < last; ++i) mpItems[i] = mpItems[i + 1];
  if (last >= index) mpItems[last] = nullptr;
}

zMailMessages::~zMailMessages() {
  for (int32_t i = 0; i < mCapacity; ++i) delete static_cast<zMailMessage*>(mpItems[i]);
}

int zMailMessages::add(zMailMessage* message) {
  if (message == nullptr) return 0;
  // One entry is always kept free: the array doubles when the last free one is about to be
  // used, so that adding costs amortised constant time.
  if (mCount >= mCapacity - 1) {
    if (mCapacity > INT32_MAX / 2) {
      delete message;
      return 0;
    }
    void** items = new (std::nothrow) void*[static_cast<size_t>(mCapacity) * 2]();
    if (items == nullptr) {
      delete message;
      return 0;
    }
    if (mpItems != nullptr) std::memcpy(items, mpItems, sizeof(void*) * mCapacity);
    delete[] mpItems;
    mpItems = items;
    mCapacity *= 2;
  }
  // Entries are filled in order and never emptied, so the first free one is at mCount.
  mpItems[mCount] = message;
  ++mCount;
  return 1;
}

zMailMessage* zMailMessages::at(int32_t index) const {
  if (index < 0 || index >= mCapacity) return nullptr;
  return static_cast<zMailMessage*>(mpItems[index]);
}
