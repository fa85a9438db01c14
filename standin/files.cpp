// Stand-in for the file services. POSIX rename replaces its target whatever the target's
// mode and whoever has it open; Windows refuses a read-only target, a directory, and a file
// that another handle holds open without FILE_SHARE_DELETE. The stand-in refuses them too.
#include "platform/winapi.h"
#include "standin/file_recorder.h"
#include "standin/unix_path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

namespace {

// A file's state as FlushFileBuffers left it: a later change makes it another state.
typedef std::tuple<dev_t, ino_t, off_t, long, long> FileState;

FileState stateOf(const struct stat& status) {
  return FileState(status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

std::mutex& flushedLock() {
  static std::mutex lock;
  return lock;
}

std::set<FileState>& flushed() {
  static std::set<FileState> states;
  return states;
}

// Whether a handle of CreateFileA holds the file open against deletion and renaming.
bool heldOpen(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace

namespace standin {

std::vector<std::string>& unflushedReplacements() {
  static std::vector<std::string> names;
  return names;
}

void forgetFlushedFiles() {
  std::lock_guard<std::mutex> hold(flushedLock());
  flushed().clear();
}

void noteFlushed(int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return;
  std::lock_guard<std::mutex> hold(flushedLock());
  flushed().insert(stateOf(status));
}

}  // namespace standin

BOOL MoveFileExA(const char* existingName, const char* replacementName, DWORD flags) {
  struct stat target;
  if (existingName == nullptr || replacementName == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  zUnixPath existingPath(existingName), replacementPath(replacementName);
  const char* existing = existingPath.c_str();
  const char* replacement = replacementPath.c_str();
  if (heldOpen(existing)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (stat(replacement, &target) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode) || (target.st_mode & S_IWUSR) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (heldOpen(replacement)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  struct stat source;
  if (stat(existing, &source) == 0) {
    std::lock_guard<std::mutex> hold(flushedLock());
    if (flushed().count(stateOf(source)) == 0) standin::unflushedReplacements().push_back(replacementName);
  }
  if (std::rename(existing, replacement) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(const char* name) {
  struct stat status;
  zUnixPath path(name);
  if (name == nullptr || ::lstat(path.c_str(), &status) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (S_ISREG(status.st_mode) && heldOpen(path.c_str())) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
