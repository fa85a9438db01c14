// The list of fetched header texts: zPointerArray, zMailMessages of zMailMessage, zString.
#pragma once

#include <cstdint>

class zString {
 public:
  explicit zString(const char* text);
  ~zString();
  zString(const zString&) = delete;
  zString& operator=(const zString&) = delete;

  char* mpChars;  // owned copy; an empty text when the copy could not be made
};

class zPointerArray {
 public:
  explicit zPointerArray(int32_t capacity);
  ~zPointerArray();
  zPointerArray(const zPointerArray&) = delete;
  zPointerArray& operator=(const zPointerArray&) = delete;

  int32_t indexOf(const void* item) const;
  // Moves the entries after index down by one; the caller adjusts mCount.
  void removeAt(int32_t index);

  void** mpItems;
  int32_t mCapacity;
  int32_t mCount;
};

class zMailMessage {
 public:
  explicit zMailMessage(const char* text) : mText(text) {}
  zString mText;
};

class zMailMessages : public zPointerArray {
 public:
  explicit zMailMessages(int32_t capacity) : zPointerArray(capacity) {}
  ~zMailMessages();

  // Stores the message in the first free entry (the one after the last added) and takes
  // ownership; 0 when the array could not grow (the message is then deleted).
  int add(zMailMessage* message);
  zMailMessage* at(int32_t index) const;
};
