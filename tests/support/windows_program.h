// Starting a Windows program from a test of the win32 build (the program itself, a copy of
// it in a directory of its own), as a user or the shell would; and pictures of the screen
// for the guide.
#pragma once

#include <windows.h>

#include <string>

// Starts the program at path (a Windows path) with arguments, in directory (empty: this
// process's current directory). Its process handle, for the caller to wait on and close, or
// null when it did not start.
HANDLE startWindowsProgram(const std::string& path, const std::string& arguments = "",
                           const std::string& directory = "");

// Starts a picture of the screen, or of the part a rectangle covers (the virtual desktop
// fills the X screen from its corner), as name.png in the screenshots directory. A picture
// of that name from an earlier run is removed first, so it cannot pass for this one. The
// screen is read whole: a picture of one Wine window by its X id can hang the program.
// Returns the picture's Unix path; it is there once the picture is done.
std::string startScreenshot(const std::string& name, const RECT* part = nullptr);
// startScreenshot, then waits for the picture: true once it is there, false after 15 s.
bool takeScreenshot(const std::string& name, const RECT* part = nullptr);

// The format of a top-down 32-bit picture of width by height pixels, one DWORD a pixel, as a
// test reads back what was drawn.
BITMAPINFO topDownPixels(int width, int height);
