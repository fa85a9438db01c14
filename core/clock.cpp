// The clock seam: the system clock unless a test put its own source in place.
#include "core/clock.h"

#include <ctime>

namespace {
zTimeSource gTimeSource = nullptr;
}

uint32_t currentTime() {
  if (gTimeSource != nullptr) return gTimeSource();
  return static_cast<uint32_t>(std::time(nullptr));
}

void setTimeSource(zTimeSource source) { gTimeSource = source; }
