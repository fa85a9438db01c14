// The debug-message function the core reports its internal errors through. It prints
// nothing: the program keeps no error log besides the protocol trace.
#pragma once

void debugPrint(const char* format, ...);
