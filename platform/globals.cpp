// Storage of the program-wide values.
#include "platform/globals.h"

HINSTANCE GLBInstance = nullptr;
char GLBProgramDir[260] = "";
const uint32_t GLBVersion = 0x00010A00;
const char GLBProductName[] = "Tarnwell";

int GLBEncryptConfig = TARNWELL_ENCRYPT_CONFIG;
const uint8_t GLBConfigKey[8] = {TARNWELL_CONFIG_KEY};
char GLBHomePage[255] = TARNWELL_HOME_PAGE;
char GLBContactAddress[257] = TARNWELL_CONTACT_ADDRESS;
