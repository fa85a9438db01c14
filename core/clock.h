// Calendar time in whole seconds as the check cycle reads it. Everything that asks for the
// current time goes through currentTime(), so tests can set the clock.
#pragma once

#include <cstdint>

typedef uint32_t (*zTimeSource)();

uint32_t currentTime();
// Replaces the system clock; null restores it.
void setTimeSource(zTimeSource source);
