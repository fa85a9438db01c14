// Test host services on Windows: blocking WinSock, and Unix commands started through Wine,
// which runs a Unix program named by its path and shows the Unix root as drive Z:.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "tests/support/test_host.h"

namespace testhost {

namespace {
bool started() {
  static bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }();
  return ok;
}

bool waitReadable(SOCKET s, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}
}  // namespace

Handle listenLoopback(uint16_t* port) {
  if (!started()) return kNoHandle;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  address.sin_port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
    closesocket(s);
    return kNoHandle;
  }
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return static_cast<Handle>(s);
}

Handle listenLoopback6(uint16_t* port, int backlog) {
  if (!started()) return kNoHandle;
  SOCKET s = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(*port);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(s, backlog) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return kNoHandle;
  }
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin6_port);
  return static_cast<Handle>(s);
}

Handle acceptConnection(Handle listener, int timeoutMs) {
  if (!waitReadable(static_cast<SOCKET>(listener), timeoutMs)) return kNoHandle;
  SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoHandle : static_cast<Handle>(s);
}

int receiveSome(Handle connection, char* buffer, int size, int timeoutMs) {
  if (!waitReadable(static_cast<SOCKET>(connection), timeoutMs)) return -1;
  return recv(static_cast<SOCKET>(connection), buffer, size, 0);
}

bool sendAll(Handle connection, const char* data, size_t length) {
  while (length > 0) {
    int n = send(static_cast<SOCKET>(connection), data, static_cast<int>(length), 0);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void closeConnection(Handle connection) { closesocket(static_cast<SOCKET>(connection)); }

void resetConnection(Handle connection) {
  linger abortive = {1, 0};
  setsockopt(static_cast<SOCKET>(connection), SOL_SOCKET, SO_LINGER,
             reinterpret_cast<const char*>(&abortive), sizeof abortive);
  closesocket(static_cast<SOCKET>(connection));
}

Handle connectLoopback(uint16_t port) {
  if (!started()) return kNoHandle;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  address.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return kNoHandle;
  }
  return static_cast<Handle>(s);
}

void startUnixCommand(const std::string& command) {
  std::string line = "/bin/sh -c \"" + command + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Wine runs a Unix program without a Windows process and fills the handles it returns for
  // one from uninitialised memory: they are not ours to close. Closing them closed whatever
  // handle of this process had that value, such as WinSock's wait event or a socket.
  CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
}

std::string localPath(const std::string& unixPath) { return "Z:" + unixPath; }

}  // namespace testhost

namespace testhost {

bool trustTestRoot(const std::string&, const std::string& der) {
  // A helper run in this prefix adds the CA to the prefix's ROOT store, never the machine's.
  std::string line = std::string("\"") + TARNWELL_TRUST_ROOT + "\" \"" + localPath(der) + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

}  // namespace testhost
