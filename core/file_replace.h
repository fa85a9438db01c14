// Replacing a program file safely: the new contents go to a temporary file of this writer
// alone in the program directory, which is renamed over the old file only once it is
// completely written and flushed to the disk, so a crash, a power cut, a full disk or a
// second writer at the same time leaves the file whole, the old or one new one.
#pragma once

#include <cstdio>

#include "core/program_files.h"
#include "platform/winapi.h"

class zFileReplacement {
 public:
  explicit zFileReplacement(const char* name);  // a program file's name (program_files.h)
  ~zFileReplacement();  // an uncommitted replacement is discarded
  zFileReplacement(const zFileReplacement&) = delete;
  zFileReplacement& operator=(const zFileReplacement&) = delete;

  // The temporary file to write to, or null when it could not be created.
  FILE* file() const { return mpFile; }
  // Closes the temporary file and renames it over the target; 1 on success. On failure
  // the target is untouched and the temporary file removed.
  int commit();

 private:
  void discard();

  char mName[260];
  char mTempName[PROGRAM_PATH_SIZE];
  FILE* mpFile;
};
