// The program's files, named by their full paths in the program directory.
#include "core/program_files.h"

#include <atomic>
#include <cstring>

#include "platform/globals.h"
#include "platform/winapi.h"

namespace {

// Each temporary file a process makes takes the next number, so that two threads or two
// calls never meet at one name; another process has another id.
std::atomic<unsigned> gTempFileNumber(0);

// A stream over a handle of CreateFileA, which the stream then owns; null (and the handle
// closed) when none could be made.
std::FILE* streamOver(HANDLE handle, int flags, const char* mode) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) _close(descriptor);
  return stream;
}

}  // namespace

bool programFilePath(const char* name, char* path, size_t size) {
  if (name == nullptr || path == nullptr || size == 0) return false;
  int length = std::snprintf(path, size, "%s%s", GLBProgramDir, name);
  return length >= 0 && static_cast<size_t>(length) < size;
}

std::FILE* openProgramFileForReading(const char* name, eFileOpening* why) {
  eFileOpening ignored;
  if (why == nullptr) why = &ignored;
  char path[MAX_PATH];
  if (!programFilePath(name, path, sizeof path)) {
    *why = FILE_MISSING;
    return nullptr;
  }
  // A directory does not open as a file; a pipe or a device has no attributes of a file but
  // opens, and tells what it is once open.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = FILE_NOT_REGULAR;
    return nullptr;
  }
  // Shared for deleting too: a writer beside this one may replace the file meanwhile.
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FILE_MISSING : FILE_REFUSED;
    return nullptr;
  }
  // A pipe would make the reader wait for a writer, a device would never end.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    *why = FILE_NOT_REGULAR;
    return nullptr;
  }
  std::FILE* stream = streamOver(handle, _O_RDONLY, "rb");
  *why = stream != nullptr ? FILE_OPENED : FILE_REFUSED;
  return stream;
}

std::FILE* openProgramFileForAppending(const char* name) {
  char path[MAX_PATH];
  if (!programFilePath(name, path, sizeof path)) return nullptr;
  HANDLE handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return nullptr;
  }
  return streamOver(handle, _O_WRONLY | _O_APPEND, "ab");
}

std::FILE* createProgramTempFile(const char* name, char* tempPath, size_t size) {
  // A name taken (a crashed writer's leftover, a planted link) is passed over for the next.
  for (int attempt = 0; attempt < 64; ++attempt) {
    char tempName[MAX_PATH];
    std::snprintf(tempName, sizeof tempName, "%s.%lx-%x.new", name, static_cast<unsigned long>(GetCurrentProcessId()),
                  gTempFileNumber++);
    if (!programFilePath(tempName, tempPath, size)) return nullptr;
    HANDLE handle = CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return streamOver(handle, _O_WRONLY, "wb");
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

int replaceProgramFile(const char* from, const char* name) {
  char path[MAX_PATH];
  return programFilePath(name, path, sizeof path) && MoveFileExA(from, path, MOVEFILE_REPLACE_EXISTING) ? 1 : 0;
}

int renameProgramFile(const char* name, const char* newName) {
  char path[MAX_PATH];
  return programFilePath(name, path, sizeof path) && replaceProgramFile(path, newName);
}

int deleteProgramFile(const char* name) {
  char path[MAX_PATH];
  if (!programFilePath(name, path, sizeof path)) return 0;
  return DeleteFileA(path) || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}
