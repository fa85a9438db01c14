// Write-then-rename replacement of a file.
#include "core/file_replace.h"

#include <cstring>

#include "core/program_files.h"
#include "platform/winapi.h"

zFileReplacement::zFileReplacement(const char* name) : mName(), mTempName(), mpFile(nullptr) {
  if (name == nullptr || std::strlen(name) >= sizeof mName) return;
  std::strcpy(mName, name);
  // A temporary file of this writer alone: another writer of the same file (the check beside
  // the program, a second thread) never writes into it, and nothing planted is written through.
  mpFile = createProgramTempFile(name, mTempName, sizeof mTempName);
}

zFileReplacement::~zFileReplacement() { discard(); }

void zFileReplacement::discard() {
  if (mpFile == nullptr) return;
  std::fclose(mpFile);
  mpFile = nullptr;
  deleteFileAtPath(mTempName);
}

int zFileReplacement::commit() {
  if (mpFile == nullptr) return 0;
  // The new contents reach the disk before they replace the old: after a power cut the
  // name holds either the old file or the whole new one, never an empty one.
  bool written = std::fflush(mpFile) == 0 && std::ferror(mpFile) == 0 &&
                 FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(mpFile))));
  written = std::fclose(mpFile) == 0 && written;
  mpFile = nullptr;
  // One rename: whichever writer renames last, the file is the whole of one of them.
  if (written && replaceProgramFile(mTempName, mName)) return 1;
  deleteFileAtPath(mTempName);
  return 0;
}
