// Stand-in Windows Sockets 1.1 in asynchronous mode over non-blocking BSD sockets, as strict
// as Windows where the program could be caught out: each network event is posted once and
// re-enabled by the call that consumes it (recv for FD_READ, a blocked send for FD_WRITE,
// WSAAsyncSelect for all, FD_CLOSE again included); FD_CLOSE comes only after every byte
// before it has been read; a peer's reset discards what was not yet read, and recv fails
// with WSAECONNRESET; a listening socket posts FD_ACCEPT once until accept; a connect that cannot start fails inside the call with no FD_CONNECT;
// socket and task handles are reused as soon as they are free; a lookup under way cannot
// be cancelled and still reports. Lookups run on helper threads and report through the
// message queue.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winapi.h"
#include "standin/event_loop.h"

namespace {

const size_t kMaxBuffered = 1u << 20;  // received bytes held before reading pauses

struct StandinSocket {
  int fd = -1;
  int family = AF_INET;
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
// Every send call of the process, for a test to see how many writes the peer was handed.
std::atomic<int> gSendCalls(0);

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

int socketSendCalls() { return gSendCalls.load(); }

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
  if ((family != AF_INET && family != AF_INET6) || type != SOCK_STREAM) {
    tLastError = family != AF_INET && family != AF_INET6 ? WSAEAFNOSUPPORT : WSAEINVAL;
    return INVALID_SOCKET;
  }
  int error = 0;
  int fd = posixnet::openStream(family == AF_INET6, &error);
  if (fd < 0) {
    tLastError = error;
    return INVALID_SOCKET;
  }
  SOCKET handle = kFirstSocket;
  while (find(handle) != nullptr) handle += kSocketStep;
  std::unique_ptr<StandinSocket> entry(new StandinSocket);
  entry->fd = fd;
  entry->family = family;
  sockets()[handle] = std::move(entry);
  return handle;
}

int connect(SOCKET s, const struct sockaddr* address, int length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (address == nullptr || address->sa_family != entry->family) return fail(address == nullptr ? WSAEINVAL : WSAEAFNOSUPPORT);
  bool ipv6 = entry->family == AF_INET6;
  if (length < static_cast<int>(ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in))) return fail(WSAEFAULT);
  const unsigned char* bytes;
  u_short port;
  if (ipv6) {
    const sockaddr_in6* target = reinterpret_cast<const sockaddr_in6*>(address);
    bytes = target->sin6_addr.s6_addr;
    port = target->sin6_port;
  } else {
    const sockaddr_in* target = reinterpret_cast<const sockaddr_in*>(address);
    bytes = reinterpret_cast<const unsigned char*>(&target->sin_addr.s_addr);
    port = target->sin_port;
  }
  // Windows refuses the any-address (0.0.0.0 or ::) and port 0 inside the call (Linux would
  // take the any-address as this machine); no FD_CONNECT follows.
  static const unsigned char kAny[16] = {};
  if (std::memcmp(bytes, kAny, ipv6 ? 16 : 4) == 0 || port == 0) return fail(WSAEADDRNOTAVAIL);
  int error = posixnet::startConnect(entry->fd, ipv6, bytes, port);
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
  ++gSendCalls;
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
  // A short send is no WSAEWOULDBLOCK: as on Windows, it brings no FD_WRITE.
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

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (level != SOL_SOCKET) return fail(WSAEINVAL);
  if (name != SO_KEEPALIVE) return fail(WSAENOPROTOOPT);
  if (value == nullptr || length < static_cast<int>(sizeof(DWORD))) return fail(WSAEFAULT);
  DWORD on = 0;
  std::memcpy(&on, value, sizeof on);
  return posixnet::setKeepAlive(entry->fd, on != 0) ? 0 : fail(WSAEINVAL);
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (level != SOL_SOCKET) return fail(WSAEINVAL);
  if (name != SO_KEEPALIVE) return fail(WSAENOPROTOOPT);
  if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(DWORD))) return fail(WSAEFAULT);
  int on = posixnet::keepAliveOn(entry->fd);
  if (on < 0) return fail(WSAEINVAL);
  DWORD shown = static_cast<DWORD>(on);
  std::memcpy(value, &shown, sizeof shown);
  *length = sizeof shown;
  return 0;
}

// Only the keep-alive times, and only in the blocking form the program uses: the input is the
// whole structure and the count of returned bytes is written, as WinSock requires.
int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inSize, void*, DWORD, DWORD* returned, void* overlapped,
             void* completion) {
  StandinSocket* entry = find(s);
  if (entry == nullptr) return fail(WSAENOTSOCK);
  if (code != SIO_KEEPALIVE_VALS) return fail(WSAEOPNOTSUPP);
  if (overlapped != nullptr || completion != nullptr) return fail(WSAEOPNOTSUPP);
  if (in == nullptr || inSize < sizeof(tcp_keepalive) || returned == nullptr) return fail(WSAEFAULT);
  tcp_keepalive times;
  std::memcpy(&times, in, sizeof times);
  if (!posixnet::setKeepAlive(entry->fd, times.onoff != 0)) return fail(WSAEINVAL);
  if (times.onoff != 0 && !posixnet::setKeepAliveTimes(entry->fd, times.keepalivetime, times.keepaliveinterval))
    return fail(WSAEINVAL);
  *returned = 0;
  return 0;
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

namespace {

// One entry of getaddrinfo's list and its address, allocated and freed together.
struct AddressInfoBlock {
  addrinfo entry;
  union {
    sockaddr_in in;
    sockaddr_in6 in6;
  } address;
};

}  // namespace

int getaddrinfo(const char* node, const char*, const struct addrinfo* hints, struct addrinfo** result) {
  if (result == nullptr || node == nullptr) return WSAHOST_NOT_FOUND;
  *result = nullptr;
  int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
  int flags = hints != nullptr ? hints->ai_flags : 0;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return WSAEAFNOSUPPORT;
  if (flags != 0) return WSAEINVAL;
  std::vector<posixnet::FoundAddress> found;
  int error = posixnet::resolveAll(node, &found);
  if (error != 0) return error;
  addrinfo** tail = result;
  for (const posixnet::FoundAddress& item : found) {
    int itemFamily = item.ipv6 ? AF_INET6 : AF_INET;
    if (family != AF_UNSPEC && family != itemFamily) continue;
    AddressInfoBlock* block = new AddressInfoBlock();
    block->entry.ai_family = itemFamily;
    block->entry.ai_socktype = SOCK_STREAM;
    block->entry.ai_addr = reinterpret_cast<sockaddr*>(&block->address);
    if (item.ipv6) {
      block->address.in6.sin6_family = AF_INET6;
      std::memcpy(block->address.in6.sin6_addr.s6_addr, item.bytes, 16);
      block->entry.ai_addrlen = sizeof(sockaddr_in6);
    } else {
      block->address.in.sin_family = AF_INET;
      std::memcpy(&block->address.in.sin_addr.s_addr, item.bytes, 4);
      block->entry.ai_addrlen = sizeof(sockaddr_in);
    }
    *tail = &block->entry;
    tail = &block->entry.ai_next;
  }
  return *result != nullptr ? 0 : WSAHOST_NOT_FOUND;
}

void freeaddrinfo(struct addrinfo* list) {
  while (list != nullptr) {
    addrinfo* next = list->ai_next;
    delete reinterpret_cast<AddressInfoBlock*>(list);  // the entry is the block's first member
    list = next;
  }
}

int inet_pton(int family, const char* text, void* address) {
  if (family != AF_INET && family != AF_INET6) {
    tLastError = WSAEAFNOSUPPORT;
    return -1;
  }
  if (text == nullptr || address == nullptr) return 0;
  return posixnet::parseAddress(family == AF_INET6, text, static_cast<unsigned char*>(address)) ? 1 : 0;
}

unsigned long inet_addr(const char* text) { return posixnet::parseDotted(text); }

u_short htons(u_short value) { return static_cast<u_short>((value << 8) | (value >> 8)); }

u_short ntohs(u_short value) { return htons(value); }

int gethostname(char* name, int length) {
  if (name == nullptr || length <= 0) return fail(WSAEINVAL);
  return posixnet::hostName(name, static_cast<size_t>(length)) == 0 ? 0 : fail(WSAEINVAL);
}

struct hostent* gethostbyname(const char* name) {
  // Aligned for the entry's pointers: a plain char array may start anywhere in the thread's
  // storage.
  alignas(hostent) thread_local char buffer[MAXGETHOSTSTRUCT];
  uint32_t address = 0;
  int error = name != nullptr ? posixnet::resolveIPv4(name, &address) : WSAHOST_NOT_FOUND;
  if (error != 0) {
    tLastError = error;
    return nullptr;
  }
  if (writeHostEntry(buffer, sizeof buffer, name, address) < 0) return nullptr;
  return reinterpret_cast<hostent*>(buffer);
}
