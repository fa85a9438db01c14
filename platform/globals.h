// The program-wide values set at start-up or build time.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

extern HINSTANCE GLBInstance;      // the program's instance, recorded first at start-up
// The program's directory, ending in a backslash, in UTF-8 (program_files.h opens its files).
extern char GLBProgramDir[3 * 260];
extern const uint32_t GLBVersion;  // 0x00010A00 for version 1.10: major, minor, letter

// The product name: window title, message-box caption and tray tip.
extern const char GLBProductName[];

// Build settings of the configuration file: whether it is stored enciphered, the key of its
// cipher (which hides the passwords from a casual look only), and the maker's addresses that
// the file's H and E records replace.
extern int GLBEncryptConfig;
extern const uint8_t GLBConfigKey[8];
extern char GLBHomePage[255];
extern char GLBContactAddress[257];
