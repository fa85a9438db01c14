// Write-then-rename replacement of a file.
#include "core/file_replace.h"

#include <cstring>

#include "platform/winapi.h"

zFileReplacement::zFileReplacement(const char* name) : mName(), mTempName(), mpFile(nullptr) {
  if (name == nullptr || std::strlen(name) >= sizeof mName) return;
  std::strcpy(mName, name);
  std::snprintf(mTempName, sizeof mTempName, "%s.new", name);
  mpFile = std::fopen(mTempName, "wb");
}

zFileReplacement::~zFileReplacement() { discard(); }

void zFileReplacement::discard() {
  if (mpFile == nullptr) return;
  std::fclose(mpFile);
  mpFile = nullptr;
  std::remove(mTempName);
}

int zFileReplacement::commit() {
  if (mpFile == nullptr) return 0;
  // The new contents reach the disk before they replace the old: after a power cut the
  // name holds either the old file or the whole new one, never an empty one.
  bool written = std::fflush(mpFile) == 0 && std::ferror(mpFile) == 0 &&
                 FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(mpFile))));
  written = std::fclose(mpFile) == 0 && written;
  mpFile = nullptr;
  if (written && MoveFileExA(mTempName, mName, MOVEFILE_REPLACE_EXISTING)) return 1;
  std::remove(mTempName);
  return 0;
}
