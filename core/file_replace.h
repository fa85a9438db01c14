// Replacing a file safely: the new contents go to a temporary file in the same directory,
// which is renamed over the old file only once it is completely written and flushed to the
// disk, so a crash, a power cut or a full disk leaves the old file as it was.
#pragma once

#include <cstdio>

class zFileReplacement {
 public:
  explicit zFileReplacement(const char* name);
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
  char mTempName[272];
  FILE* mpFile;
};
