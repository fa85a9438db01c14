// Fuzz target: a POP2 check fed an arbitrary server byte stream.
#include <cstddef>
#include <cstdint>

#include "core/mail_server.h"
#include "fuzz/check_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runCheckInput(data, size, POP2_PORT);
  return 0;
}
