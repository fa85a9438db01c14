// Starting a Windows program from a test of the win32 build (the program itself, a copy of
// it in a directory of its own), as a user or the shell would.
#pragma once

#include <windows.h>

#include <string>

// Starts the program at path (a Windows path) with arguments, in directory (empty: this
// process's current directory). Its process handle, for the caller to wait on and close, or
// null when it did not start.
HANDLE startWindowsProgram(const std::string& path, const std::string& arguments = "",
                           const std::string& directory = "");
