// Stand-in Windows Sockets 1.1 in asynchronous mode over non-blocking BSD sockets, as strict
// as Windows where the program could be caught out: each network event is posted once and
// re-enabled by the call that consumes it (recv for FD_READ, a blocked send for FD_WRITE,
// WSAAsyncSelect for all, FD_CLOSE again included); FD_CLOSE comes only after every byte
// before it has been read; a peer's reset discards what was not yet read, and recv fails
// with WSAECONNRESET; a listening socket posts FD_ACCEPT once until accept; a connect that cannot start fails inside the call with no FD_CONNECT;
// socket and task handles are reused as soon as they are free; a lookup under way cannot
// be cancelled and still reports. Lookups run on helper threads and report through the
// message queue.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/winapi.h"
#include "standin/event_loop.h"

namespace {

const size_t kMaxBuffered = 1u << 20;  // received bytes held before reading pauses

struct StandinSocket {
  int fd = -1;
  bool connecting = false;
  bool connected = false;
  bool connectReported = false;
  bool listening = false;
  bool acceptArmed = true;
  int deferredConnectError = 0;  // a refusal known at once, reported as Windows does: later
  HWND window = nullptr;
  UINT message = 0;
  LONG events = 0;
  bool readArmed = true;
  bool writeArmed = true;
  bool peerClosed = false;
  bool closeReported = false;
  int closeError = 0;
  std::string received;
};

std::map<SOCKET, std::unique_ptr<StandinSocket>>& sockets() {
  static std::map<SOCKET, std::unique_ptr<StandinSocket>> table;
  return table;
}

// Handles are the lowest free ones, as Windows hands a closed socket's handle to the next.
const SOCKET kFirstSocket = 0x100;
const SOCKET kSocketStep = 4;
thread_local int tLastError = 0;

StandinSocket* find(SOCKET s) {
  auto it = sockets().find(s);
  return it == sockets().end() ? nullptr : it->second.get();
}

int fail(int error) {
  tLastError = error;
  return SOCKET_ERROR;
}

void postEvent(const StandinSocket& entry, SOCKET s, int event, int error) {
  PostMessageA(entry.window, entry.message, static_cast<WPARAM>(s), MAKELONG(event, error));
}

// Takes what the kernel holds into the socket's own buffer.
void drainKernel(StandinSocket* entry) {
  char block[16384];
  while (!entry->peerClosed && entry->received.size() < kMaxBuffered) {
    int error = 0;
    long n = posixnet::receiveSome(entry->fd, block, sizeof block, &error);
    if (n > 0) {
      entry->received.append(block, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      entry->peerClosed = true;
    } else if (error != WSAEWOULDBLOCK) {
      entry->peerClosed = true;
      entry->closeError = error;
      // A reset throws away what the program had not read yet, as on Windows.
      if (error == WSAECONNRESET) entry->received.clear();
    }
    return;
  }
}

// ---- asynchronous lookups ----

struct Lookup {
  HWND window;
  UINT message;
  char* buffer;
  int length;
  bool started;  // its thread is resolving: it can no longer be cancelled
};

std::mutex gLookupMutex;
std::map<HANDLE, Lookup>& lookups() {
  static std::map<HANDLE, Lookup> pending;
  return pending;
}
// The lowest task handle no pending lookup holds.
HANDLE freeTaskHandle() {
  for (uintptr_t task = 1;; ++task)
    if (lookups().find(reinterpret_cast<HANDLE>(task)) == lookups().end())
      return reinterpret_cast<HANDLE>(task);
}

// Lays a host entry with one IPv4 address out in the caller's buffer; the bytes used.
int writeHostEntry(char* buffer, int length, const std::string& name, uint32_t address) {
  size_t needed = sizeof(hostent) + 3 * sizeof(char*) + 4 + name.size() + 1;
  if (length < 0 || needed > static_cast<size_t>(length)) return -1;
  hostent* entry = reinterpret_cast<hostent*>(buffer);
  char** lists = reinterpret_cast<char**>(buffer + sizeof(hostent));
  char* addressBytes = buffer + sizeof(hostent) + 3 * sizeof(char*);
  char* nameBytes = addressBytes + 4;
  std::memcpy(addressBytes, &address, 4);
  std::memcpy(nameBytes, name.c_str(), name.size() + 1);
  lists[0] = addressBytes;
  lists[1] = nullptr;
  lists[2] = nullptr;
  entry->h_name = nameBytes;
  entry->h_aliases = &lists[2];
  entry->h_addrtype = AF_INET;
  entry->h_length = 4;
  entry->h_addr_list = &lists[0];
  return static_cast<int>(needed);
}

void runLookup(HANDLE task, std::string name) {
  {
    std::lock_guard<std::mutex> lock(gLookupMutex);
    auto it = lookups().find(task);
    if (it == lookups().end()) return;  // cancelled before it started: nothing is posted
    it->second.started = true;
  }
  uint32_t address = 0;
  int error = posixnet::resolveIPv4(name.c_str(), &address);
  std::lock_guard<std::mutex> lock(gLookupMutex);
  auto it = lookups().find(task);
  Lookup lookup = it->second;
  lookups().erase(it);
  int used = 0;
  if (error == 0) {
    used = writeHostEntry(lookup.buffer, lookup.length, name, address);
    if (used < 0) {
      used = 0;
      error = 10055;  // WSAENOBUFS
    }
  }
  PostMessageA(lookup.window, lookup.message, reinterpret_cast<WPARAM>(task), MAKELONG(used, error));
}

}  // namespace

namespace standin {

void socketsPollEntries(std::vector<posixnet::PollEntry>* entries) {
  for (auto& item : sockets()) {
    StandinSocket& entry = *item.second;
    if (entry.window == nullptr) continue;
    posixnet::PollEntry poll = {entry.fd, false, false, false, false, false};
    if (entry.listening) {
      poll.wantRead = (entry.events & FD_ACCEPT) && entry.acceptArmed;
    } else if (entry.connecting) {
      poll.wantWrite = entry.deferredConnectError == 0;
    } else if (entry.connected) {
      poll.wantRead = !entry.peerClosed && entry.received.size() < kMaxBuffered;
      poll.wantWrite = (entry.events & FD_WRITE) && entry.writeArmed;
    }
    if (poll.wantRead || poll.wantWrite) entries->push_back(poll);
  }
}

void socketsAfterPoll(const std::vector<posixnet::PollEntry>& entries) {
  std::map<int, const posixnet::PollEntry*> byFd;
  for (const posixnet::PollEntry& poll : entries) byFd[poll.fd] = &poll;
  for (auto& item : sockets()) {
    StandinSocket& entry = *item.second;
    if (entry.window == nullptr) continue;
    auto found = byFd.find(entry.fd);
    const posixnet::PollEntry* poll = found == byFd.end() ? nullptr : found->second;
    if (entry.listening) {
      if ((entry.events & FD_ACCEPT) && entry.acceptArmed && poll != nullptr && poll->readable) {
        entry.acceptArmed = false;
        postEvent(entry, item.first, FD_ACCEPT, 0);
      }
      continue;
    }
    if (entry.connecting && (entry.deferredConnectError != 0 ||
                             (poll != nullptr && (poll->writable || poll->failed)))) {
      entry.connecting = false;
      int error = entry.deferredConnectError != 0 ? entry.deferredConnectError
                                                  : posixnet::pendingConnectError(entry.fd);
      entry.connected = error == 0;
      if (entry.events & FD_CONNECT) postEvent(entry, item.first, FD_CONNECT, error);
      entry.connectReported = true;
    }
    if (!entry.connected) continue;
    if (poll != nullptr && (poll->readable || poll->failed)) drainKernel(&entry);
    if ((entry.events & FD_READ) && entry.readArmed && !entry.received.empty()) {
      entry.readArmed = false;
      postEvent(entry, item.first, FD_READ, 0);
    }
    if ((entry.events & FD_WRITE) && entry.writeArmed && poll != nullptr && poll->writable) {
      entry.writeArmed = false;
      postEvent(entry, item.first, FD_WRITE, 0);
    }
    if ((entry.events & FD_CLOSE) && entry.peerClosed && entry.received.empty() &&
        !entry.closeReported) {
      entry.closeReported = true;
      postEvent(entry, item.first, FD_CLOSE, entry.closeError);
    }
  }
}

}  // namespace standin

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (data != nullptr) {
    std::memset(data, 0, sizeof(*data));
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(data->szDescription, "Tarnwell stand-in sockets");
  }
  return 0;
}

int WSACleanup(void) { return 0; }

int WSAGetLastError(void) { return tLastError; }

SOCKET socket(int family, int type, int) {
  if (family != AF_INET || type != SOCK_STREAM) {
    tLastError = WSAEINVAL;
    return INVALID_SOCKET;
  }
  int error = 0;
  int fd = posixnet::openStream(&error);
  if (fd < 0) {
    tLastError = error;
    return INVALID_SOCKET;
  }
  SOCKET handle = kFirstSocket;
  while (find(handle) != nullptr) handle += kSocketStep;
  std::unique_ptr<StandinSocket> entry(new StandinSocket);
  entry->fd = fd;
  sockets()[handle] = std::move(entry);
  return handle;
}

int connect(SOCKET s, const struct sockaddr* address, int length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (address == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) return fail(WSAEINVAL);
  const sockaddr_in* target = reinterpret_cast<const sockaddr_in*>(address);
  // Windows refuses the any-address and port 0 inside the call (Linux would take 0.0.0.0
  // as this machine); no FD_CONNECT follows.
  if (target->sin_addr.s_addr == 0 || target->sin_port == 0) return fail(WSAEADDRNOTAVAIL);
  int error = posixnet::startConnect(entry->fd, target->sin_addr.s_addr, target->sin_port);
  // A connect that cannot start fails in the call; a refusal, like a success, arrives
  // later as FD_CONNECT, as a non-blocking WinSock connect reports it.
  if (error != 0 && error != WSAECONNREFUSED) return fail(error);
  entry->connecting = true;
  entry->deferredConnectError = error;
  return fail(WSAEWOULDBLOCK);
}

int bind(SOCKET s, const struct sockaddr* address, int length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (address == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) return fail(WSAEINVAL);
  const sockaddr_in* local = reinterpret_cast<const sockaddr_in*>(address);
  int error = posixnet::bindTo(entry->fd, local->sin_addr.s_addr, local->sin_port);
  return error == 0 ? 0 : fail(error);
}

int listen(SOCKET s, int backlog) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (entry->connecting || entry->connected) return fail(10056);  // WSAEISCONN
  int error = posixnet::listenOn(entry->fd, backlog > 64 ? 64 : backlog);
  if (error != 0) return fail(error);
  entry->listening = true;
  return 0;
}

SOCKET accept(SOCKET s, struct sockaddr* address, int* length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) {
    fail(WSAENOTSOCK);
    return INVALID_SOCKET;
  }
  if (!entry->listening) {
    fail(WSAEINVAL);
    return INVALID_SOCKET;
  }
  entry->acceptArmed = true;
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;
  int error = 0;
  int fd = posixnet::acceptOne(entry->fd, &peerAddress, &peerPort, &error);
  if (fd < 0) {
    fail(error);
    return INVALID_SOCKET;
  }
  if (address != nullptr && length != nullptr && *length >= static_cast<int>(sizeof(sockaddr_in))) {
    sockaddr_in* peer = reinterpret_cast<sockaddr_in*>(address);
    std::memset(peer, 0, sizeof *peer);
    peer->sin_family = AF_INET;
    peer->sin_port = peerPort;
    peer->sin_addr.s_addr = peerAddress;
    *length = sizeof(sockaddr_in);
  }
  SOCKET handle = kFirstSocket;
  while (find(handle) != nullptr) handle += kSocketStep;
  std::unique_ptr<StandinSocket> accepted(new StandinSocket);
  accepted->fd = fd;
  accepted->connected = true;
  accepted->connectReported = true;
  accepted->window = entry->window;
  accepted->message = entry->message;
  accepted->events = entry->events;
  sockets()[handle] = std::move(accepted);
  return handle;
}

int getsockname(SOCKET s, struct sockaddr* address, int* length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (address == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) return fail(WSAEINVAL);
  uint32_t localAddress = 0;
  uint16_t localPort = 0;
  int error = posixnet::localAddress(entry->fd, &localAddress, &localPort);
  if (error != 0) return fail(error);
  sockaddr_in* local = reinterpret_cast<sockaddr_in*>(address);
  std::memset(local, 0, sizeof *local);
  local->sin_family = AF_INET;
  local->sin_port = localPort;
  local->sin_addr.s_addr = localAddress;
  *length = sizeof(sockaddr_in);
  return 0;
}

u_long htonl(u_long value) {
  uint32_t v = static_cast<uint32_t>(value);
  return static_cast<u_long>((v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24));
}

int send(SOCKET s, const char* data, int length, int) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (!entry->connected) return fail(10057);  // WSAENOTCONN
  if (length <= 0) return 0;
  int error = 0;
  long n = posixnet::sendSome(entry->fd, data, static_cast<size_t>(length), &error);
  if (n < 0) {
    if (error == WSAEWOULDBLOCK) entry->writeArmed = true;
    return fail(error);
  }
  if (n < length) entry->writeArmed = true;
  return static_cast<int>(n);
}

int recv(SOCKET s, char* buffer, int length, int) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  entry->readArmed = true;
  if (entry->connected) drainKernel(entry);
  if (!entry->received.empty() && length > 0) {
    size_t n = entry->received.size() < static_cast<size_t>(length) ? entry->received.size()
                                                                    : static_cast<size_t>(length);
    std::memcpy(buffer, entry->received.data(), n);
    entry->received.erase(0, n);
    return static_cast<int>(n);
  }
  if (entry->peerClosed) return entry->closeError != 0 ? fail(entry->closeError) : 0;
  return fail(WSAEWOULDBLOCK);
}

int shutdown(SOCKET s, int) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  posixnet::shutdownBoth(entry->fd);
  return 0;
}

int closesocket(SOCKET s) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  posixnet::closeFd(entry->fd);
  sockets().erase(s);
  return 0;
}

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, LONG events) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  entry->window = window;
  entry->message = message;
  entry->events = events;
  entry->readArmed = true;
  entry->writeArmed = true;
  // Selecting again after the peer closed posts FD_CLOSE again.
  entry->closeReported = false;
  return 0;
}

HANDLE WSAAsyncGetHostByName(HWND window, UINT message, const char* name, char* buffer,
                             int length) {
  if (name == nullptr || buffer == nullptr) {
    tLastError = WSAEINVAL;
    return nullptr;
  }
  HANDLE task;
  {
    std::lock_guard<std::mutex> lock(gLookupMutex);
    task = freeTaskHandle();
    lookups()[task] = Lookup{window, message, buffer, length, false};
  }
  std::thread(runLookup, task, std::string(name)).detach();
  return task;
}

int WSACancelAsyncRequest(HANDLE task) {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  auto it = lookups().find(task);
  if (it == lookups().end()) return fail(WSAEINVAL);
  // A lookup already being resolved runs to its end and posts its result.
  if (it->second.started) return fail(WSAEALREADY);
  lookups().erase(it);
  return 0;
}

unsigned long inet_addr(const char* text) { return posixnet::parseDotted(text); }

u_short htons(u_short value) { return static_cast<u_short>((value << 8) | (value >> 8)); }

u_short ntohs(u_short value) { return htons(value); }

int gethostname(char* name, int length) {
  if (name == nullptr || length <= 0) return fail(WSAEINVAL);
  return posixnet::hostName(name, static_cast<size_t>(length)) == 0 ? 0 : fail(WSAEINVAL);
}

struct hostent* gethostbyname(const char* name) {
  thread_local char buffer[MAXGETHOSTSTRUCT];
  uint32_t address = 0;
  int error = name != nullptr ? posixnet::resolveIPv4(name, &address) : WSAHOST_NOT_FOUND;
  if (error != 0) {
    tLastError = error;
    return nullptr;
  }
  if (writeHostEntry(buffer, sizeof buffer, name, address) < 0) return nullptr;
  return reinterpret_cast<hostent*>(buffer);
}
