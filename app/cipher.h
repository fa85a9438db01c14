// The configuration file's cipher: DES in electronic code book mode, whose rounds read each
// half of the block least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

// One 8-byte block in place. With reversedHalves false this is standard DES.
void desBlock(const uint8_t key[8], uint8_t block[8], bool decipher, bool reversedHalves);

// Each whole 8-byte block below length, in place; a last incomplete block is left as it is.
void encryptBuffer(const uint8_t key[8], uint8_t* data, size_t length);
void decryptBuffer(const uint8_t key[8], uint8_t* data, size_t length);
