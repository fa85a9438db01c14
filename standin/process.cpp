// Stand-in process services: a named mutex that works across processes (an flock'd file),
// file handles, events (an eventfd each), threads, the module path and the current directory, shown
// Windows-style with backslashes.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <cstdlib>
#include <string>

#include "platform/winapi.h"
#include "standin/file_recorder.h"
#include "standin/unix_path.h"
#include "standin/window_state.h"

struct zStandinHandle {
  int fd;
  bool ownsFd = true;  // false for the C runtime's descriptors, which the runtime closes
  DWORD type = FILE_TYPE_UNKNOWN;  // as CreateFileA found it; unknown: GetFileType asks
  bool appends = false;            // opened with O_APPEND
  bool event = false;  // an event: fd is an eventfd, readable while it is signalled
  bool manualReset = true;
};

namespace {

thread_local DWORD tLastError = 0;

}  // namespace

DWORD GetLastError(void) { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

HANDLE CreateMutexA(void*, BOOL, LPCSTR name) {
  tLastError = 0;
  zStandinHandle* handle = new zStandinHandle{-1};
  if (name == nullptr) return handle;
  // Named objects belong to the user's logon session, as on Windows: one per user unless
  // TARNWELL_STANDIN_SESSION names a directory standing for another session (a test that
  // must not meet a Tarnwell the same user runs elsewhere on the machine).
  const char* session = std::getenv("TARNWELL_STANDIN_SESSION");
  std::string file = std::string(session != nullptr && session[0] != '\0' ? session : "/tmp") +
                     "/tarnwell-mutex-" + std::to_string(getuid()) + "-" + name;
  handle->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handle->fd >= 0 && ::flock(handle->fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    tLastError = ERROR_ALREADY_EXISTS;
  return handle;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) {
    tLastError = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  int fd = ::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    tLastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  zStandinHandle* handle = new zStandinHandle{fd};
  handle->event = true;
  handle->manualReset = manualReset != FALSE;
  return handle;
}

namespace {

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  void* parameter;
  int endFd;  // a descriptor of the thread's own for its handle's event
};

void* runThread(void* argument) {
  ThreadStart* start = static_cast<ThreadStart*>(argument);
  start->routine(start->parameter);
  uint64_t one = 1;
  if (::write(start->endFd, &one, sizeof one) < 0) {
  }
  ::close(start->endFd);
  delete start;
  return nullptr;
}

}  // namespace

// A thread's handle is signalled when the thread ends, as on Windows; closing it does not
// stop the thread. A thread that cannot be made gives null, never an abort.
HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE routine, void* parameter, DWORD flags, DWORD* id) {
  if (routine == nullptr || flags != 0) {
    tLastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (handle == nullptr) return nullptr;
  int endFd = ::dup(static_cast<zStandinHandle*>(handle)->fd);
  ThreadStart* start = endFd >= 0 ? new ThreadStart{routine, parameter, endFd} : nullptr;
  pthread_attr_t attributes;
  pthread_t thread;
  bool made = start != nullptr && pthread_attr_init(&attributes) == 0;
  if (made) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    made = pthread_create(&thread, &attributes, runThread, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!made) {
    if (endFd >= 0) ::close(endFd);
    delete start;
    CloseHandle(handle);
    tLastError = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (id != nullptr) *id = 0;
  return handle;
}

namespace {

zStandinHandle* eventOf(HANDLE handle) {
  zStandinHandle* owned = static_cast<zStandinHandle*>(handle);
  if (owned == nullptr || handle == INVALID_HANDLE_VALUE || !owned->event) {
    tLastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return owned;
}

}  // namespace

BOOL SetEvent(HANDLE handle) {
  zStandinHandle* event = eventOf(handle);
  if (event == nullptr) return FALSE;
  // Signalled once however often it is set: the count is taken back to 1.
  uint64_t count = 0;
  if (::read(event->fd, &count, sizeof count) < 0) count = 0;
  count = 1;
  return ::write(event->fd, &count, sizeof count) == sizeof count ? TRUE : FALSE;
}

BOOL ResetEvent(HANDLE handle) {
  zStandinHandle* event = eventOf(handle);
  if (event == nullptr) return FALSE;
  uint64_t count = 0;
  if (::read(event->fd, &count, sizeof count) < 0 && errno != EAGAIN) return FALSE;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  zStandinHandle* event = eventOf(handle);
  if (event == nullptr) return WAIT_FAILED;
  pollfd entry = {event->fd, POLLIN, 0};
  int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(milliseconds);
  int ready = ::poll(&entry, 1, timeout);
  if (ready < 0) return WAIT_FAILED;
  if (ready == 0) return WAIT_TIMEOUT;
  // An auto-reset event lets one waiter through and is reset by it.
  if (!event->manualReset) ResetEvent(handle);
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  zStandinHandle* owned = static_cast<zStandinHandle*>(handle);
  if (!owned->ownsFd) return TRUE;
  if (owned->fd >= 0) ::close(owned->fd);
  delete owned;
  return TRUE;
}

namespace {

DWORD fileTypeOf(mode_t mode) {
  if (S_ISREG(mode) || S_ISBLK(mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

}  // namespace

// A file opened without FILE_SHARE_DELETE holds a shared lock on it for as long as it is
// open; a rename or replacement asks for the file alone (MoveFileExA) and is refused then.
// Opening never waits, as no Windows file does: a FIFO opens at once (GetFileType tells it).
// O_NONBLOCK stays on a regular file, where the host ignores it.
HANDLE standin::createFileAt(const char* path, DWORD access, DWORD shareMode, DWORD disposition) {
  if (disposition != OPEN_EXISTING && disposition != CREATE_NEW && disposition != OPEN_ALWAYS) {
    tLastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
  int mode = writes ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  bool appends = (access & FILE_APPEND_DATA) != 0 && (access & GENERIC_WRITE) == 0;
  if (appends) mode |= O_APPEND;
  // CREATE_NEW makes a new file or fails: never through a link, whatever it points at.
  if (disposition == CREATE_NEW) mode |= O_CREAT | O_EXCL | O_NOFOLLOW;
  if (disposition == OPEN_ALWAYS) mode |= O_CREAT;
  int fd = ::open(path, mode | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    tLastError = errno == EEXIST ? ERROR_FILE_EXISTS : errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  // A file just made is a regular file of no one else: nothing to ask of it.
  DWORD type = FILE_TYPE_DISK;
  if (disposition != CREATE_NEW) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
      // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, which the program never asks.
      ::close(fd);
      tLastError = ERROR_ACCESS_DENIED;
      return INVALID_HANDLE_VALUE;
    }
    type = fileTypeOf(status.st_mode);
  }
  if ((shareMode & FILE_SHARE_DELETE) == 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    tLastError = ERROR_SHARING_VIOLATION;
    return INVALID_HANDLE_VALUE;
  }
  return new zStandinHandle{fd, true, type, appends};
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD, HANDLE) {
  if (name == nullptr) {
    tLastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return standin::createFileAt(zUnixPath(name).c_str(), access, shareMode, disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD, HANDLE) {
  if (name == nullptr) {
    tLastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return standin::createFileAt(zUnixPath(name).c_str(), access, shareMode, disposition);
}

DWORD GetFileType(HANDLE file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
  zStandinHandle* handle = static_cast<zStandinHandle*>(file);
  if (handle->type != FILE_TYPE_UNKNOWN) return handle->type;
  struct stat status;
  if (::fstat(handle->fd, &status) != 0) return FILE_TYPE_UNKNOWN;
  return fileTypeOf(status.st_mode);
}

DWORD standin::fileAttributesAt(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0) {
    tLastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // As Wine answers for a pipe or a device, which Windows has no files of.
  if (!S_ISREG(status.st_mode)) {
    tLastError = ERROR_INVALID_PARAMETER;
    return INVALID_FILE_ATTRIBUTES;
  }
  return (status.st_mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (name != nullptr) return standin::fileAttributesAt(zUnixPath(name).c_str());
  tLastError = ERROR_FILE_NOT_FOUND;
  return INVALID_FILE_ATTRIBUTES;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (name != nullptr) return standin::fileAttributesAt(zUnixPath(name).c_str());
  tLastError = ERROR_FILE_NOT_FOUND;
  return INVALID_FILE_ATTRIBUTES;
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }

BOOL FlushFileBuffers(HANDLE file) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return FALSE;
  int fd = static_cast<zStandinHandle*>(file)->fd;
  if (::fsync(fd) != 0) return FALSE;
  standin::noteFlushed(fd);
  return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
  if (read != nullptr) *read = 0;
  if (file == nullptr || file == INVALID_HANDLE_VALUE || static_cast<zStandinHandle*>(file)->event) {
    tLastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (overlapped != nullptr || read == nullptr) {
    tLastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  ssize_t n;
  do n = ::read(static_cast<zStandinHandle*>(file)->fd, buffer, toRead);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    tLastError = errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  struct stat status;
  if (file == nullptr || file == INVALID_HANDLE_VALUE || static_cast<zStandinHandle*>(file)->event ||
      ::fstat(static_cast<zStandinHandle*>(file)->fd, &status) != 0) {
    tLastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  size->QuadPart = static_cast<int64_t>(status.st_size);
  return TRUE;
}

namespace {

// Open-file-description locks: owned by the handle rather than the process, as Windows's
// are, and refused while a Unix lock of another process (Wine's server) holds the range.
BOOL setRangeLock(HANDLE file, short type, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow,
                  DWORD lengthHigh) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return FALSE;
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>((static_cast<uint64_t>(offsetHigh) << 32) | offsetLow);
  range.l_len = static_cast<off_t>((static_cast<uint64_t>(lengthHigh) << 32) | lengthLow);
  if (::fcntl(static_cast<zStandinHandle*>(file)->fd, F_OFD_SETLK, &range) == 0) return TRUE;
  tLastError = ERROR_LOCK_VIOLATION;
  return FALSE;
}

}  // namespace

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  return setRangeLock(file, F_WRLCK, offsetLow, offsetHigh, lengthLow, lengthHigh);
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  return setRangeLock(file, F_UNLCK, offsetLow, offsetHigh, lengthLow, lengthHigh);
}

int _fileno(std::FILE* stream) { return stream != nullptr ? ::fileno(stream) : -1; }

namespace {

// The C runtime's handle of each descriptor: one per descriptor, as the runtime keeps one.
std::mutex& runtimeHandlesLock() {
  static std::mutex lock;
  return lock;
}

std::map<int, zStandinHandle>& runtimeHandles() {
  static std::map<int, zStandinHandle> handles;
  return handles;
}

}  // namespace

intptr_t _get_osfhandle(int descriptor) {
  if (descriptor < 0) return reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  std::lock_guard<std::mutex> hold(runtimeHandlesLock());
  std::map<int, zStandinHandle>& handles = runtimeHandles();
  auto found = handles.find(descriptor);
  if (found == handles.end()) found = handles.emplace(descriptor, zStandinHandle{descriptor, false}).first;
  return reinterpret_cast<intptr_t>(&found->second);
}

int _open_osfhandle(intptr_t handle, int flags) {
  zStandinHandle* owned = reinterpret_cast<zStandinHandle*>(handle);
  if (owned == nullptr || handle == reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE) || owned->fd < 0) return -1;
  int fd = owned->fd;
  if ((flags & _O_APPEND) != 0 && !owned->appends) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  delete owned;  // the descriptor is the runtime's now; its handle is the one of _get_osfhandle
  return fd;
}

std::FILE* _fdopen(int descriptor, const char* mode) { return ::fdopen(descriptor, mode); }

int _close(int descriptor) { return ::close(descriptor); }

std::string standin::modulePath() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", &buffer[0], buffer.size() - 1);
  if (n <= 0) return std::string();
  buffer.resize(static_cast<size_t>(n));
  for (char& c : buffer)
    if (c == '/') c = '\\';
  return buffer;
}

namespace {

// As on Windows: a path that does not fit is cut to size - 1 units and a NUL, and the
// result is size itself with ERROR_INSUFFICIENT_BUFFER, so a cut path is never taken whole.
template <typename Unit>
DWORD copyModulePath(const std::basic_string<Unit>& shown, Unit* path, DWORD size) {
  if (size == 0 || shown.empty()) return 0;
  if (shown.size() >= size) {
    shown.copy(path, size - 1);
    path[size - 1] = 0;
    tLastError = ERROR_INSUFFICIENT_BUFFER;
    return size;
  }
  shown.copy(path, shown.size());
  path[shown.size()] = 0;
  return static_cast<DWORD>(shown.size());
}

}  // namespace

// In the ANSI code page, as Windows gives it: a character the code page lacks is a '?'.
DWORD GetModuleFileNameA(HMODULE, LPSTR path, DWORD size) {
  return copyModulePath(standin::ansiBytes(standin::utf8Units(standin::modulePath())), path, size);
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR path, DWORD size) {
  return copyModulePath(standin::utf8Units(standin::modulePath()), path, size);
}

BOOL standin::setCurrentDirectoryAt(const char* path) { return ::chdir(path) == 0 ? TRUE : FALSE; }

BOOL SetCurrentDirectoryA(LPCSTR path) {
  return path != nullptr && standin::setCurrentDirectoryAt(zUnixPath(path).c_str()) ? TRUE : FALSE;
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  return path != nullptr && standin::setCurrentDirectoryAt(zUnixPath(path).c_str()) ? TRUE : FALSE;
}

std::string standin::currentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  std::string shown = buffer;
  for (char& c : shown)
    if (c == '/') c = '\\';
  return shown;
}

namespace {

template <typename Unit>
DWORD copyCurrentDirectory(const std::basic_string<Unit>& shown, DWORD size, Unit* path) {
  if (shown.empty()) return 0;
  if (shown.size() + 1 > size) return static_cast<DWORD>(shown.size() + 1);
  shown.copy(path, shown.size());
  path[shown.size()] = 0;
  return static_cast<DWORD>(shown.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR path) {
  return copyCurrentDirectory(standin::ansiBytes(standin::utf8Units(standin::currentDirectory())), size, path);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR path) {
  return copyCurrentDirectory(standin::utf8Units(standin::currentDirectory()), size, path);
}

namespace {

// An argument as a command line holds it, so that CommandLineToArgvW reads it back whole.
std::u16string quotedArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(unit == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted += unit;
  }
  quoted.append(2 * backslashes, u'\\');
  return quoted + u"\"";
}

}  // namespace

LPWSTR GetCommandLineW(void) {
  static std::u16string line = [] {
    std::string arguments;
    int file = ::open("/proc/self/cmdline", O_RDONLY);
    char buffer[4096];
    for (ssize_t n; file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0;) arguments.append(buffer, static_cast<size_t>(n));
    if (file >= 0) ::close(file);
    std::u16string made;
    size_t at = 0;
    for (int index = 0; at < arguments.size(); ++index) {
      size_t end = arguments.find('\0', at);
      if (end == std::string::npos) end = arguments.size();
      std::u16string argument = standin::utf8Units(arguments.substr(at, end - at));
      if (index > 0) made += u' ';
      // The program's name is quoted without escapes, as Windows reads it.
      made += index == 0 ? u"\"" + argument + u"\"" : quotedArgument(argument);
      at = end + 1;
    }
    return made;
  }();
  return &line[0];
}
