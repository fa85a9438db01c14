// The mailbox lock: the first byte of its lock file, locked through the file's handle.
#include "core/mailbox_lock.h"

#include "core/program_files.h"
#include "platform/winapi.h"

namespace {

HANDLE handleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

bool zMailboxLock::take(const char* name) {
  if (mpFile != nullptr) return true;
  // Appending never changes what is in the file, and makes it when it is missing.
  std::FILE* file = name != nullptr ? openProgramFileForAppending(name) : nullptr;
  if (file == nullptr) return true;
  if (!LockFile(handleOf(file), 0, 0, 1, 0)) {
    std::fclose(file);
    return false;
  }
  mpFile = file;
  return true;
}

void zMailboxLock::release() {
  if (mpFile == nullptr) return;
  UnlockFile(handleOf(mpFile), 0, 0, 1, 0);
  std::fclose(mpFile);
  mpFile = nullptr;
}
