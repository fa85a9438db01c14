// A Windows path as the stand-in's POSIX calls take it: its backslashes made slashes and its
// text the host's UTF-8, held on the stack, so that a file call costs the program no
// allocation of its own. An A call's path is in the ANSI code page, as Windows reads it (a
// character the code page lacks never reaches the host's name); a W call's is UTF-16.
#pragma once

#include <cstddef>
#include <string>

#include "platform/winapi.h"

class zUnixPath {
 public:
  explicit zUnixPath(const char* ansiPath);
  explicit zUnixPath(LPCWSTR widePath);
  const char* c_str() const { return mText; }

 private:
  char mText[4096];
};

namespace standin {

// The file calls over a host path, which the A and the W forms share.
HANDLE createFileAt(const char* path, DWORD access, DWORD shareMode, DWORD disposition);
DWORD fileAttributesAt(const char* path);
BOOL moveFileAt(const char* existing, const char* replacement, DWORD flags);
BOOL deleteFileAt(const char* path);
BOOL setCurrentDirectoryAt(const char* path);
// The program image's path as Windows shows it (backslashes), UTF-8.
std::string modulePath();
// The current directory as Windows shows it, UTF-8; empty when unknown.
std::string currentDirectory();

}  // namespace standin
