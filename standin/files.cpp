// Stand-in for the file services. POSIX rename replaces its target whatever the target's
// mode and whoever has it open; Windows refuses a read-only target, a directory, and a file
// that another handle holds open without FILE_SHARE_DELETE. The stand-in refuses them too.
#include "platform/winapi.h"
#include "standin/file_recorder.h"
#include "standin/unix_path.h"
#include "standin/window_state.h"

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

// Whether a handle of CreateFileA holds the open file against deletion and renaming.
bool heldOpen(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0; }

bool heldOpen(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = heldOpen(fd);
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

namespace {

// Copies the host's UTF-8 name, its backslashes made slashes, as far as it fits.
void copyHostName(const std::string& name, char* text, size_t size, size_t at) {
  for (size_t i = 0; i < name.size() && at + 1 < size; ++i) text[at++] = name[i] == '\\' ? '/' : name[i];
  text[at] = '\0';
}

}  // namespace

zUnixPath::zUnixPath(const char* ansiPath) {
  size_t i = 0;
  for (; ansiPath != nullptr && ansiPath[i] != '\0' && i + 1 < sizeof mText; ++i) {
    if (static_cast<unsigned char>(ansiPath[i]) >= 0x80) break;
    mText[i] = ansiPath[i] == '\\' ? '/' : ansiPath[i];
  }
  mText[i] = '\0';
  // Past the ASCII start, the rest is read in the ANSI code page.
  if (ansiPath != nullptr && ansiPath[i] != '\0' && i + 1 < sizeof mText)
    copyHostName(standin::utf8Text(standin::ansiText(ansiPath + i)), mText, sizeof mText, i);
}

// A lone surrogate, which no host name can hold, becomes U+FFFD.
zUnixPath::zUnixPath(LPCWSTR widePath) {
  size_t length = 0;
  while (widePath != nullptr && widePath[length] != 0) ++length;
  size_t made = length > 0 ? standin::utf8Into(widePath, length, mText, sizeof mText - 1) : 0;
  mText[made] = '\0';
  for (size_t i = 0; i < made; ++i)
    if (mText[i] == '\\') mText[i] = '/';
}

BOOL standin::moveFileAt(const char* existing, const char* replacement, DWORD flags) {
  // The file to move, held open meanwhile: its state tells whether it was flushed.
  int source = ::open(existing, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source >= 0 && heldOpen(source)) {
    ::close(source);
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  struct stat sourceStatus;
  bool sourceKnown = source >= 0 && ::fstat(source, &sourceStatus) == 0;
  if (source >= 0) ::close(source);
  struct stat target;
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
  if (sourceKnown) {
    std::lock_guard<std::mutex> hold(flushedLock());
    if (flushed().count(stateOf(sourceStatus)) == 0) standin::unflushedReplacements().push_back(replacement);
  }
  if (std::rename(existing, replacement) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(const char* existingName, const char* replacementName, DWORD flags) {
  if (existingName == nullptr || replacementName == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return standin::moveFileAt(zUnixPath(existingName).c_str(), zUnixPath(replacementName).c_str(), flags);
}

BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR replacementName, DWORD flags) {
  if (existingName == nullptr || replacementName == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return standin::moveFileAt(zUnixPath(existingName).c_str(), zUnixPath(replacementName).c_str(), flags);
}

BOOL standin::deleteFileAt(const char* path) {
  struct stat status;
  if (::lstat(path, &status) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (S_ISREG(status.st_mode) && heldOpen(path)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(path) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(const char* name) {
  if (name != nullptr) return standin::deleteFileAt(zUnixPath(name).c_str());
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (name != nullptr) return standin::deleteFileAt(zUnixPath(name).c_str());
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}
