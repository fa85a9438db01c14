// The program's files, named by their full paths in the program directory.
#include "core/program_files.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/globals.h"
#include "platform/winapi.h"

namespace {

// Each temporary file a process makes takes the next number, so that two threads or two
// calls never meet at one name; another process has another id.
std::atomic<unsigned> gTempFileNumber(0);

// A full path (UTF-8) as the W calls take it; false when it does not fit or is no UTF-8.
bool widePath(const char* path, WCHAR* wide, int units) {
  return path != nullptr && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, units) > 0;
}

bool wideProgramFilePath(const char* name, WCHAR* wide, int units) {
  char path[PROGRAM_PATH_SIZE];
  return programFilePath(name, path, sizeof path) && widePath(path, wide, units);
}

// A stream over a handle of CreateFileW, which the stream then owns; null (and the handle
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

bool setProgramDirectory(const char* directory) {
  if (directory == nullptr || std::strlen(directory) >= sizeof GLBProgramDir) return false;
  std::strcpy(GLBProgramDir, directory);
  WCHAR wide[MAX_PATH];
  return widePath(GLBProgramDir, wide, MAX_PATH) && SetCurrentDirectoryW(wide);
}

bool setProgramDirectoryFromModule() {
  // The W form: the A one gives a '?' for each character of the folder's name that the
  // ANSI code page lacks, and then nothing is found.
  WCHAR wide[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  while (length > 0 && wide[length - 1] != '\\') --length;
  if (length == 0) return false;
  char directory[sizeof GLBProgramDir];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), directory, sizeof directory - 1,
                                  nullptr, nullptr);
  if (bytes <= 0) return false;
  directory[bytes] = '\0';
  return setProgramDirectory(directory);
}

namespace {

// The program file `name` opened for reading if it is a regular file, else
// INVALID_HANDLE_VALUE and the reason in *why.
HANDLE openReadableProgramFile(const char* name, eFileOpening* why) {
  WCHAR path[MAX_PATH];
  if (!wideProgramFilePath(name, path, MAX_PATH)) {
    *why = FILE_MISSING;
    return INVALID_HANDLE_VALUE;
  }
  // Shared for deleting too: a writer beside this one may replace the file meanwhile.
  HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory does not open as a file (access denied): its attributes tell it apart.
    DWORD attributes = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      *why = FILE_NOT_REGULAR;
    else
      *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FILE_MISSING : FILE_REFUSED;
    return INVALID_HANDLE_VALUE;
  }
  // A pipe would make the reader wait for a writer, a device would never end; they open
  // (Wine gives them no attributes) and tell what they are once open.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    *why = FILE_NOT_REGULAR;
    return INVALID_HANDLE_VALUE;
  }
  *why = FILE_OPENED;
  return handle;
}

}  // namespace

std::FILE* openProgramFileForReading(const char* name, eFileOpening* why) {
  eFileOpening ignored;
  if (why == nullptr) why = &ignored;
  HANDLE handle = openReadableProgramFile(name, why);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::FILE* stream = streamOver(handle, _O_RDONLY, "rb");
  *why = stream != nullptr ? FILE_OPENED : FILE_REFUSED;
  return stream;
}

bool readProgramFile(const char* name, size_t limit, std::string* bytes, eFileOpening* why) {
  eFileOpening ignored;
  if (why == nullptr) why = &ignored;
  bytes->clear();
  HANDLE handle = openReadableProgramFile(name, why);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Sized from the file, with a byte more to see it grow: one that grew while read goes on
  // up to the limit, as one of unknown size does.
  LARGE_INTEGER size;
  size_t wanted = limit;
  if (GetFileSizeEx(handle, &size) && size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) < limit)
    wanted = static_cast<size_t>(size.QuadPart) + 1;
  bytes->resize(wanted);
  size_t length = 0;
  bool read = true;
  for (;;) {
    DWORD got = 0;
    read = ReadFile(handle, &(*bytes)[length], static_cast<DWORD>(wanted - length), &got, nullptr) != 0;
    length += got;
    // A file gives fewer bytes than asked only at its end.
    if (!read || length < wanted || wanted == limit) break;
    wanted = limit;
    bytes->resize(wanted);
  }
  CloseHandle(handle);
  bytes->resize(read ? length : 0);
  return read;
}

std::FILE* openProgramFileForAppending(const char* name) {
  WCHAR path[MAX_PATH];
  if (!wideProgramFilePath(name, path, MAX_PATH)) return nullptr;
  HANDLE handle = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    WCHAR path[MAX_PATH];
    if (!programFilePath(tempName, tempPath, size) || !widePath(tempPath, path, MAX_PATH)) return nullptr;
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return streamOver(handle, _O_WRONLY, "wb");
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

int replaceProgramFile(const char* from, const char* name) {
  WCHAR source[MAX_PATH], path[MAX_PATH];
  return widePath(from, source, MAX_PATH) && wideProgramFilePath(name, path, MAX_PATH) &&
                 MoveFileExW(source, path, MOVEFILE_REPLACE_EXISTING)
             ? 1
             : 0;
}

int renameProgramFile(const char* name, const char* newName) {
  char path[PROGRAM_PATH_SIZE];
  return programFilePath(name, path, sizeof path) && replaceProgramFile(path, newName);
}

int deleteFileAtPath(const char* path) {
  WCHAR wide[MAX_PATH];
  if (!widePath(path, wide, MAX_PATH)) return 0;
  return DeleteFileW(wide) || GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int deleteProgramFile(const char* name) {
  char path[PROGRAM_PATH_SIZE];
  return programFilePath(name, path, sizeof path) && deleteFileAtPath(path);
}

bool programFileExists(const char* name) {
  WCHAR path[MAX_PATH];
  return wideProgramFilePath(name, path, MAX_PATH) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
