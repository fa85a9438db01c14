// The About box's version text.
#pragma once

#include <cstddef>
#include <cstdint>

// "V%d.%02d%c": major and minor number, then the release letter of the low byte (1 is a) or
// a space when it is 0.
void formatVersion(uint32_t version, char* text, size_t size);
