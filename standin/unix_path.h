// A Windows path as the stand-in's POSIX calls take it: its backslashes made slashes, held
// on the stack, so that a file call costs the program no allocation of its own.
#pragma once

#include <cstddef>

class zUnixPath {
 public:
  explicit zUnixPath(const char* path) {
    size_t i = 0;
    for (; path != nullptr && path[i] != '\0' && i + 1 < sizeof mText; ++i) mText[i] = path[i] == '\\' ? '/' : path[i];
    mText[i] = '\0';
  }
  const char* c_str() const { return mText; }

 private:
  char mText[4096];
};
