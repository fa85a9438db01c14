// Fuzz target: a POP3 check fed an arbitrary server byte stream.
#include <cstddef>
#include <cstdint>

#include "fuzz/check_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runCheckInput(data, size, 110);
  return 0;
}
