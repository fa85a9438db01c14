// What the tests need of the machine beyond the program's own API: a listening TCP socket on
// loopback with blocking connections for scripted servers, Unix commands for starting real
// servers, and the local name of a Unix path. One implementation per platform.
#pragma once

#include <cstdint>
#include <string>

namespace testhost {

typedef intptr_t Handle;
const Handle kNoHandle = -1;

// A listener on 127.0.0.1 and a free port.
Handle listenLoopback(uint16_t* port);
// A listener on ::1 at *port (0: a free one, written back) taking backlog connections
// before it lets further ones wait unanswered; kNoHandle when the port is taken.
Handle listenLoopback6(uint16_t* port, int backlog);
// The next connection, or kNoHandle after timeoutMs.
Handle acceptConnection(Handle listener, int timeoutMs);
// Bytes read (0 at the end, -1 on error or after timeoutMs without data).
int receiveSome(Handle connection, char* buffer, int size, int timeoutMs);
bool sendAll(Handle connection, const char* data, size_t length);
void closeConnection(Handle connection);
// Closes with a reset instead of an orderly end.
void resetConnection(Handle connection);
// A blocking connection to a port on 127.0.0.1, or kNoHandle.
Handle connectLoopback(uint16_t port);
// A free port on 127.0.0.1 with nothing listening on it.
uint16_t freePort();

// Starts a command of the Unix side without waiting for it.
void startUnixCommand(const std::string& command);
// The name under which this process reaches a Unix path.
std::string localPath(const std::string& unixPath);

// Makes the CA in the Unix files pem (PEM) and der (DER) trusted by this process's TLS
// only: natively through OpenSSL's CA file setting, under Wine in the prefix's own ROOT
// store. True when done.
bool trustTestRoot(const std::string& pem, const std::string& der);

}  // namespace testhost
