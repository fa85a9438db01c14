// BSD sockets, name lookup and poll for the stand-in.
#include "standin/posix_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace posixnet {

namespace {

// Wraps the system's socket, name lookup and poll calls in plain functions that report failure in
// Winsock's numbers. Socket errors pass through wsaErrorOf, while resolveAll translates
// getaddrinfo's results itself. A client socket goes from openStream through startConnect and
// pollWait to pendingConnectError, then to sendSome and receiveSome; a listening one goes through
// bindTo, listenOn and acceptOne. The sockets made here are non-blocking, so the waiting is done
// in pollWait, which a byte from wake can end early.
int wsaErrorOf(int error) {
  switch (error) {
    case EAGAIN:
    case EINPROGRESS:
      return 10035;  // WSAEWOULDBLOCK
    case ECONNREFUSED: return 10061;
    case ETIMEDOUT: return 10060;
    case ENETUNREACH: return 10051;
    case EHOSTUNREACH: return 10065;
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOTCONN: return 10057;
    case EBADF:
    case ENOTSOCK: return 10038;
    case EMFILE:
    case ENFILE: return 10024;
    case EADDRINUSE: return 10048;     // WSAEADDRINUSE
    case EADDRNOTAVAIL: return 10049;  // WSAEADDRNOTAVAIL
    default: return 10022;  // WSAEINVAL
  }
}

}  // namespace

int openStream(bool ipv6, int* wsaError) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) *wsaError = wsaErrorOf(errno);
  return fd;
}

// Returns 0 both when connected and when the attempt is still under way; once pollWait reports the
// socket writable or failed, pendingConnectError tells how it ended. The address has 16 bytes for
// IPv6 and 4 for IPv4.
int startConnect(int fd, bool ipv6, const unsigned char* address, uint16_t port) {
  sockaddr_storage target;
  std::memset(&target, 0, sizeof target);
  socklen_t length;
  if (ipv6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&target);
    in6->sin6_family = AF_INET6;
    // The port must already be in network order, as no htons is applied: 80 is the bytes 00 50.
    in6->sin6_port = port;
    std::memcpy(&in6->sin6_addr, address, 16);
    length = sizeof *in6;
  } else {
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&target);
    in->sin_family = AF_INET;
    in->sin_port = port;
    std::memcpy(&in->sin_addr, address, 4);
    length = sizeof *in;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), length) == 0) return 0;
  if (errno == EINPROGRESS) return 0;
  return wsaErrorOf(errno);
}

int bindTo(int fd, uint32_t address, uint16_t port) {
  sockaddr_in local;
  std::memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = port;
  local.sin_addr.s_addr = address;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : wsaErrorOf(errno);
}

int listenOn(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : wsaErrorOf(errno); }

int acceptOne(int fd, uint32_t* address, uint16_t* port, int* wsaError) {
  sockaddr_in peer;
  socklen_t length = sizeof peer;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is asked
  // for here.
  int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (accepted < 0) {
    *wsaError = wsaErrorOf(errno);
    return -1;
  }
  *address = peer.sin_addr.s_addr;
  *port = peer.sin_port;
  return accepted;
}

// After a bind to port 0 this tells which port the system picked.
int localAddress(int fd, uint32_t* address, uint16_t* port) {
  sockaddr_in local;
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return wsaErrorOf(errno);
  *address = local.sin_addr.s_addr;
  *port = local.sin_port;
  return 0;
}

bool setKeepAlive(int fd, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) == 0;
}

bool setKeepAliveTimes(int fd, unsigned idleMs, unsigned intervalMs) {
  // The socket options count whole seconds, so milliseconds are rounded up: 1500 gives 2. A 0 is
  // raised to 1 below, as Linux refuses 0.
  int idle = static_cast<int>((idleMs + 999) / 1000), interval = static_cast<int>((intervalMs + 999) / 1000);
  if (idle < 1) idle = 1;
  if (interval < 1) interval = 1;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
}

int keepAliveOn(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length) != 0) return -1;
  return value != 0 ? 1 : 0;
}

// Reading SO_ERROR also clears it, so the caller must keep the result of the first call.
int pendingConnectError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return wsaErrorOf(errno);
  return error == 0 ? 0 : wsaErrorOf(error);
}

long sendSome(int fd, const char* data, size_t length, int* wsaError) {
  // With MSG_NOSIGNAL, a write to a broken connection returns an error where SIGPIPE could end the
  // process. The count may be below length, and the rest is then the caller's to send.
  ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
  if (n < 0) {
    *wsaError = wsaErrorOf(errno);
    return -1;
  }
  return static_cast<long>(n);
}

// For a non-zero length, 0 means the peer has closed its side; no data yet is -1 with 10035.
long receiveSome(int fd, char* buffer, size_t length, int* wsaError) {
  ssize_t n = ::recv(fd, buffer, length, 0);
  if (n < 0) {
    *wsaError = wsaErrorOf(errno);
    return -1;
  }
  return static_cast<long>(n);
}

void shutdownBoth(int fd) { ::shutdown(fd, SHUT_RDWR); }

void closeFd(int fd) { ::close(fd); }

int resolveAll(const char* name, std::vector<FoundAddress>* found) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo could list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int result = ::getaddrinfo(name, nullptr, &hints, &list);
  if (result != 0) {
    if (result == EAI_AGAIN) return 11002;  // WSATRY_AGAIN
    if (result == EAI_NONAME
#ifdef EAI_NODATA
        || result == EAI_NODATA
#endif
    )
      return 11001;  // WSAHOST_NOT_FOUND
    if (result == EAI_MEMORY) return 8;  // WSA_NOT_ENOUGH_MEMORY
    return 11003;  // WSANO_RECOVERY
  }
  for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    FoundAddress address = {};
    if (entry->ai_family == AF_INET6) {
      address.ipv6 = true;
      std::memcpy(address.bytes, &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
    } else if (entry->ai_family == AF_INET) {
      std::memcpy(address.bytes, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
    } else {
      continue;
    }
    found->push_back(address);
  }
  ::freeaddrinfo(list);
  return 0;
}

int resolveIPv4(const char* name, uint32_t* address) {
  std::vector<FoundAddress> found;
  int error = resolveAll(name, &found);
  if (error != 0) return error;
  for (const FoundAddress& each : found) {
    if (each.ipv6) continue;
    std::memcpy(address, each.bytes, 4);
    return 0;
  }
  return 11001;  // WSAHOST_NOT_FOUND: no IPv4 address
}

bool parseAddress(bool ipv6, const char* text, unsigned char* bytes) {
  return ::inet_pton(ipv6 ? AF_INET6 : AF_INET, text, bytes) == 1;
}

int hostName(char* buffer, size_t size) { return ::gethostname(buffer, size); }

// Failure gives all bits set, which is also the value of the broadcast address, so the two look
// alike.
uint32_t parseDotted(const char* text) {
  in_addr parsed;
  if (text == nullptr || ::inet_aton(text, &parsed) == 0) return 0xffffffffu;
  return parsed.s_addr;
}

void pollWait(PollEntry* entries, size_t count, int wakeFd, int timeoutMs) {
  // One slot more than there are sockets: with 3 of them, fds[3] watches the wake pipe.
  std::vector<pollfd> fds(count + 1);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = entries[i].fd;
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                       (entries[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  fds[count].fd = wakeFd;
  fds[count].events = POLLIN;
  fds[count].revents = 0;
  int ready;
  do {
    ready = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (ready < 0 && errno == EINTR);
  for (size_t i = 0; i < count; ++i) {
    entries[i].readable = (fds[i].revents & POLLIN) != 0;
    entries[i].writable = (fds[i].revents & POLLOUT) != 0;
    // poll reports these two without being asked, so a socket that wants neither reading nor
    // writing can still be marked failed.
    entries[i].failed = (fds[i].revents & (POLLERR | POLLHUP)) != 0;
  }
}

bool makeWakePipe(int* readFd, int* writeFd) {
  int fds[2];
  // Both ends must be non-blocking: drainWake reads until the pipe is empty, and wake must not
  // stall when it is full.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  *readFd = fds[0];
  *writeFd = fds[1];
  return true;
}

void wake(int writeFd) {
  char byte = 1;
  // A full pipe refuses the byte, but what it already holds wakes the poll, so the result can be
  // ignored.
  ssize_t ignored = ::write(writeFd, &byte, 1);
  (void)ignored;
}

void drainWake(int readFd) {
  char bytes[64];
  while (::read(readFd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace posixnet
