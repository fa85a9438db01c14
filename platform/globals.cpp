// Storage of the program-wide values.
#include "platform/globals.h"

#include "resources/version.h"

// Defines the program-wide values: the version and configuration settings come from build-time
// macros, while the instance and program directory start out empty.
HINSTANCE GLBInstance = nullptr;
char GLBProgramDir[3 * 260] = "";
const uint32_t GLBVersion = (TARNWELL_VERSION_MAJOR << 16) | (TARNWELL_VERSION_MINOR << 8);
const char GLBProductName[] = "Tarnwell";

int GLBEncryptConfig = TARNWELL_ENCRYPT_CONFIG;
const uint8_t GLBConfigKey[8] = {TARNWELL_CONFIG_KEY};
char GLBHomePage[255] = TARNWELL_HOME_PAGE;
char GLBContactAddress[257] = TARNWELL_CONTACT_ADDRESS;
