// The program-wide values set at start-up or build time.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

extern HINSTANCE GLBInstance;      // the program's instance, recorded first at start-up
extern char GLBProgramDir[260];    // the program's directory, ending in a backslash
extern const uint32_t GLBVersion;  // 0x00010A00: version 1.10
