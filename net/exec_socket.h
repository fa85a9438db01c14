// zExecSocket: the TCP client connection that a session owns and that reports to it through
// zSocketExec. The session uses it in this order: resolveHost, then connectToHost once the
// lookup has reported, send for each command, close at the end, then delete.
#pragma once

#include <cstdint>

#include "core/socket_exec.h"

// Error codes kept in mError.
enum {
  SOCK_ERR_LOOKUP = 3,
  SOCK_ERR_SOCKET = 4,
  SOCK_ERR_CONNECT = 5,
  SOCK_ERR_RECV = 7,
  SOCK_ERR_STARTUP = 8
};

class zExecSocket {
 public:
  explicit zExecSocket(zSocketExec* exec) : mAddress(0), mError(0), mpExec(exec) {}
  virtual ~zExecSocket() {}
  zExecSocket(const zExecSocket&) = delete;
  zExecSocket& operator=(const zExecSocket&) = delete;

  // Copies the bytes; the caller's buffer may change at once.
  virtual int32_t send(const char* data, int32_t length) = 0;
  virtual void close() = 0;
  // 1 when an asynchronous lookup was started; 0 when it was refused or could not start,
  // and also for a numeric address, whose result is still reported as a lookup.
  virtual int32_t resolveHost(const char* host, uint16_t port) = 0;
  virtual int32_t connectToHost() = 0;

  uint32_t mAddress;  // IPv4, network byte order as it lies in memory
  int32_t mError;
  zSocketExec* mpExec;  // not owned
};

// Creates the connection for a session, or null when none can be made. The socket layer
// installs the program's own; tests install a scripted connection.
typedef zExecSocket* (*zSocketFactory)(zSocketExec* exec);
extern zSocketFactory GLBSocketFactory;

// 1 when host is a dotted IPv4 address, which needs no lookup.
int isNumericHost(const char* host);
