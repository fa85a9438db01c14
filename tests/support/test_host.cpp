// Test host services built on the platform-specific ones.
#include "tests/support/test_host.h"

namespace testhost {

uint16_t freePort() {
  uint16_t port = 0;
  Handle listener = listenLoopback(&port);
  closeConnection(listener);
  return port;
}

}  // namespace testhost
