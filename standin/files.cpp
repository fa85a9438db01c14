// Stand-in for the file services: POSIX rename already replaces the target atomically.
#include "platform/winapi.h"

#include <cstdio>
#include <sys/stat.h>

BOOL MoveFileExA(const char* existing, const char* replacement, DWORD flags) {
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
    struct stat target;
    if (stat(replacement, &target) == 0) return FALSE;
  }
  return std::rename(existing, replacement) == 0 ? TRUE : FALSE;
}
