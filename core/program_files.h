// The program's files: each is named by its full path in the program directory, so that
// nothing (an open dialog that moves the current directory) sends it elsewhere; one is read
// only when it is a regular file, and a new one is created only where nothing stands. The
// paths are UTF-8 and reach the system through its W calls, so that a folder whose name the
// ANSI code page cannot spell (C:\Почта\Tarnwell on a Western Windows) serves as well.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Why a program file could not be opened for reading.
enum eFileOpening {
  FILE_OPENED = 0,
  FILE_MISSING,      // no such file
  FILE_NOT_REGULAR,  // a directory, a device or a pipe stands there
  FILE_REFUSED,      // the system refused to open it (access, sharing)
};

// A full path's size in UTF-8: up to three bytes for each of the MAX_PATH units.
enum { PROGRAM_PATH_SIZE = 3 * 260 };

// Makes `directory` (UTF-8, ending in a backslash) the program directory and the current
// directory; false when it is too long or cannot be entered.
bool setProgramDirectory(const char* directory);
// The same with the directory of the program's own file; false when it is not known.
bool setProgramDirectoryFromModule();

// The full path of the program file `name` in the program directory (GLBProgramDir), or
// `name` itself while no directory is known; false when it does not fit in `size`.
bool programFilePath(const char* name, char* path, size_t size);

// Opens the program file `name` for reading in binary mode, only if it is a regular file:
// never waits on a pipe, never reads a device. The reason when not (null is returned) goes
// to *why, which may be null. Others may replace the file while it is open.
std::FILE* openProgramFileForReading(const char* name, eFileOpening* why);

// Reads the program file `name`, opened as above, whole into *bytes in one read of its size,
// or its first `limit` bytes when it holds more. False when it could not be opened (*why,
// which may be null, says why) or read (*why is FILE_OPENED); then *bytes is empty.
bool readProgramFile(const char* name, size_t limit, std::string* bytes, eFileOpening* why);

// Opens the program file `name` for appending, creating it when it is missing.
std::FILE* openProgramFileForAppending(const char* name);

// Creates a file of this process and call alone beside the program file `name`, exclusively:
// it fails rather than open what stands at a name already, a planted link included. Its
// full path goes to tempPath; null when none could be made.
std::FILE* createProgramTempFile(const char* name, char* tempPath, size_t size);

// Renames the file at the full path `from` over the program file `name`, in one step
// whoever else replaces it at the same time; 1 on success.
int replaceProgramFile(const char* from, const char* name);

// Moves the program file `name` to the program file `newName`, replacing it; 1 on success.
int renameProgramFile(const char* name, const char* newName);

// Removes the program file `name`; 1 when it is gone.
int deleteProgramFile(const char* name);
// The same with a full path, as createProgramTempFile gives one.
int deleteFileAtPath(const char* path);

// Whether anything stands at the program file `name`.
bool programFileExists(const char* name);

