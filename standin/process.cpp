// Stand-in process services: a named mutex that works across processes (an flock'd file),
// the module path and the current directory, shown Windows-style with backslashes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/winapi.h"

struct zStandinHandle {
  int fd;
};

namespace {

thread_local DWORD tLastError = 0;

std::string toUnix(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

DWORD GetLastError(void) { return tLastError; }

HANDLE CreateMutexA(void*, BOOL, LPCSTR name) {
  tLastError = 0;
  zStandinHandle* handle = new zStandinHandle{-1};
  if (name == nullptr) return handle;
  std::string file = "/tmp/tarnwell-mutex-" + std::to_string(getuid()) + "-" + name;
  handle->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handle->fd >= 0 && ::flock(handle->fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    tLastError = ERROR_ALREADY_EXISTS;
  return handle;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  zStandinHandle* owned = static_cast<zStandinHandle*>(handle);
  if (owned->fd >= 0) ::close(owned->fd);
  delete owned;
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR path, DWORD size) {
  if (size == 0) return 0;
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", &buffer[0], buffer.size() - 1);
  if (n <= 0) return 0;
  buffer.resize(static_cast<size_t>(n));
  for (char& c : buffer)
    if (c == '/') c = '\\';
  DWORD copied = static_cast<DWORD>(buffer.size()) < size - 1 ? static_cast<DWORD>(buffer.size()) : size - 1;
  buffer.copy(path, copied);
  path[copied] = '\0';
  return copied;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  return path != nullptr && ::chdir(toUnix(path).c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR path) {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return 0;
  std::string shown = buffer;
  for (char& c : shown)
    if (c == '/') c = '\\';
  if (shown.size() + 1 > size) return static_cast<DWORD>(shown.size() + 1);
  shown.copy(path, shown.size());
  path[shown.size()] = '\0';
  return static_cast<DWORD>(shown.size());
}
