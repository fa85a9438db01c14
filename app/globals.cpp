// Storage of the program-wide values.
#include "app/globals.h"

HINSTANCE GLBInstance = nullptr;
char GLBProgramDir[260] = "";
const uint32_t GLBVersion = 0x00010A00;
