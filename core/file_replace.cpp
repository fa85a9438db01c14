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
  bool written = std::fflush(mpFile) == 0 && std::ferror(mpFile) == 0;
  written = std::fclose(mpFile) == 0 && written;
  mpFile = nullptr;
  if (written && MoveFileExA(mTempName, mName, MOVEFILE_REPLACE_EXISTING)) return 1;
  std::remove(mTempName);
  return 0;
}
