// The POSIX side of the stand-in's sockets, behind an interface that uses no POSIX type, so
// that the files defining the WinSock names never see the BSD declarations of the same names.
// Every error comes back as the WinSock code Windows would give for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace posixnet {

// A non-blocking TCP socket of IPv4 (ipv6 false) or IPv6, or -1.
int openStream(bool ipv6, int* wsaError);
// 0 when connected or under way; otherwise the error. address holds 4 bytes for IPv4 and 16
// for IPv6, in network order, and port is in network order.
int startConnect(int fd, bool ipv6, const unsigned char* address, uint16_t port);
int pendingConnectError(int fd);
// Bytes sent, or -1 with the error (WSAEWOULDBLOCK when the socket is full).
long sendSome(int fd, const char* data, size_t length, int* wsaError);
// Bytes read, 0 at the end of the stream, or -1 with the error (WSAEWOULDBLOCK: none yet).
long receiveSome(int fd, char* buffer, size_t length, int* wsaError);
void shutdownBoth(int fd);
// A listening socket's calls: 0 or the error. bindTo takes network byte order.
int bindTo(int fd, uint32_t address, uint16_t port);
int listenOn(int fd, int backlog);
// The next waiting connection as a non-blocking socket, or -1 with the error
// (WSAEWOULDBLOCK: none waits).
int acceptOne(int fd, uint32_t* address, uint16_t* port, int* wsaError);
// The socket's own address and port, network byte order; 0 or the error.
int localAddress(int fd, uint32_t* address, uint16_t* port);
// TCP keep-alive on or off, and the idle time and the time between probes (whole seconds, at
// least 1); false when the system refused.
bool setKeepAlive(int fd, bool on);
bool setKeepAliveTimes(int fd, unsigned idleMs, unsigned intervalMs);
// Whether keep-alive is on; -1 when it cannot be read.
int keepAliveOn(int fd);
void closeFd(int fd);

// Blocking lookup of the first IPv4 address of name; 0 on success, else the error.
int resolveIPv4(const char* name, uint32_t* address);
// One address a lookup found.
struct FoundAddress {
  bool ipv6;
  unsigned char bytes[16];
};
// Blocking lookup of name's TCP addresses of both families, in the system's order; 0 on
// success, else the error as Windows' getaddrinfo gives it.
int resolveAll(const char* name, std::vector<FoundAddress>* found);
// An address as text (inet_pton): 4 or 16 bytes into bytes; false for anything else.
bool parseAddress(bool ipv6, const char* text, unsigned char* bytes);
int hostName(char* buffer, size_t size);
// A dotted IPv4 address in network byte order, or 0xffffffff.
uint32_t parseDotted(const char* text);

struct PollEntry {
  int fd;
  bool wantRead;
  bool wantWrite;
  bool readable;
  bool writable;
  bool failed;  // error or hang-up
};
// Waits up to timeoutMs (-1: no limit) for the entries or the wake descriptor.
void pollWait(PollEntry* entries, size_t count, int wakeFd, int timeoutMs);
// A pipe whose read end wakes pollWait when another thread writes to it.
bool makeWakePipe(int* readFd, int* writeFd);
void wake(int writeFd);
void drainWake(int readFd);

}  // namespace posixnet
