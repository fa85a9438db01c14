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

#include <cstdint>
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

// Appends the UTF-8 form of one character to text, or nothing when it does not fit.
size_t putUtf8(uint32_t c, char* text, size_t at, size_t size) {
  char units[4];
  size_t n = 0;
  if (c < 0x80) {
    units[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    units[n++] = static_cast<char>(0xC0 | (c >> 6));
    units[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    units[n++] = static_cast<char>(0xE0 | (c >> 12));
    units[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    units[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    units[n++] = static_cast<char>(0xF0 | (c >> 18));
    units[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    units[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    units[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  if (at + n >= size) return at;
  for (size_t i = 0; i < n; ++i) text[at + i] = units[i] == '\\' ? '/' : units[i];
  return at + n;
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

zUnixPath::zUnixPath(const char* ansiPath) {
  size_t i = 0;
  for (; ansiPath != nullptr && ansiPath[i] != '\0' && i + 1 < sizeof mText; ++i) {
    if (static_cast<unsigned char>(ansiPath[i]) >= 0x80) break;
    mText[i] = ansiPath[i] == '\\' ? '/' : ansiPath[i];
  }
  mText[i] = '\0';
  // Past the ASCII start, the rest is read in the ANSI code page.
  if (ansiPath == nullptr || ansiPath[i] == '\0') return;
  std::u16string rest = standin::ansiText(ansiPath + i);
  for (char16_t unit : rest) i = putUtf8(unit, mText, i, sizeof mText);
  mText[i] = '\0';
}

// A lone surrogate, which no host name can hold, becomes U+FFFD.
zUnixPath::zUnixPath(LPCWSTR widePath) {
  size_t at = 0;
  for (size_t i = 0; widePath != nullptr && widePath[i] != 0; ++i) {
    uint32_t c = widePath[i];
    if (c >= 0xD800 && c <= 0xDBFF && widePath[i + 1] >= 0xDC00 && widePath[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (widePath[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    size_t next = putUtf8(c, mText, at, sizeof mText);
    if (next == at) break;
    at = next;
  }
  mText[at] = '\0';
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
