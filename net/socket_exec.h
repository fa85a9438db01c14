// zSocketExec: the executor through which a connection reports to its owner, the session.
// Contract: the connection calls these on the program's one thread, never from inside the
// call that started the operation (even a numeric host's lookup reports later). The owner
// may send from dataAvailable but must not destroy the connection there; it may destroy it
// from socketClosed, after which the connection touches nothing.
#pragma once

#include <cstdint>

class zSocketExec {
 public:
  virtual ~zSocketExec() {}
  virtual void hostResolved(int16_t ok) = 0;
  virtual void connected(int16_t ok) = 0;
  virtual void dataAvailable(const char* data, int32_t length) = 0;
  virtual void socketClosed() = 0;
};
