// Test host services on Linux: BSD sockets and the shell.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/test_host.h"

namespace testhost {

namespace {
// Gives the tests loopback TCP sockets and background shell commands through plain POSIX calls.
// Sockets travel as Handle values, with kNoHandle for a failed listen, connect or accept, and the
// caller ends each one with closeConnection or resetConnection. acceptConnection and receiveSome
// wait here first, so a silent peer ends in a timeout instead of a blocked test; a timeout (0) and
// a poll error (-1) both come out as false.
bool waitReadable(int fd, int timeoutMs) {
  pollfd entry = {fd, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) > 0;
}
}  // namespace

Handle listenLoopback(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it was.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return kNoHandle;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// The port goes both ways: 0 asks for a free one, another value is bound as given, and the bound
// port is written back only on success.
Handle listenLoopback6(uint16_t* port, int backlog) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(*port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    if (fd >= 0) ::close(fd);
    return kNoHandle;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin6_port);
  return fd;
}

Handle acceptConnection(Handle listener, int timeoutMs) {
  if (!waitReadable(static_cast<int>(listener), timeoutMs)) return kNoHandle;
  int fd = ::accept(static_cast<int>(listener), nullptr, nullptr);
  return fd < 0 ? kNoHandle : fd;
}

// Returns -1 on a timeout or an error, and 0 once the peer has closed, since poll reports the end
// of the stream as readable.
int receiveSome(Handle connection, char* buffer, int size, int timeoutMs) {
  if (!waitReadable(static_cast<int>(connection), timeoutMs)) return -1;
  ssize_t n = ::recv(static_cast<int>(connection), buffer, static_cast<size_t>(size), 0);
  return static_cast<int>(n);
}

bool sendAll(Handle connection, const char* data, size_t length) {
  while (length > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(static_cast<int>(connection), data, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void closeConnection(Handle connection) { ::close(static_cast<int>(connection)); }

void resetConnection(Handle connection) {
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of the normal
  // FIN.
  linger abortive = {1, 0};
  ::setsockopt(static_cast<int>(connection), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  ::close(static_cast<int>(connection));
}

Handle connectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return kNoHandle;
  }
  return fd;
}

void startUnixCommand(const std::string& command) {
  // The parentheses put a whole chain such as a && b in the background, so std::system returns
  // without waiting for it.
  int ignored = std::system(("(" + command + ") </dev/null &").c_str());
  (void)ignored;
}

std::string localPath(const std::string& unixPath) { return unixPath; }

}  // namespace testhost

namespace testhost {

bool trustTestRoot(const std::string& pem, const std::string&) {
  // OpenSSL reads the file its default paths name when the first TLS context is made.
  return setenv("SSL_CERT_FILE", pem.c_str(), 1) == 0;
}

}  // namespace testhost
