// The address list of a server's name and its lookup on a thread of its own.
#include "net/host_addresses.h"

#include <cstring>
#include <new>

namespace {

// IPv4 addresses are compared over their first 4 bytes only; the other family over all 16.
bool sameAddress(const zHostAddress& a, const zHostAddress& b) {
  return a.family == b.family && std::memcmp(a.bytes, b.bytes, a.family == AF_INET ? 4 : 16) == 0;
}

// One entry as an address; false for a family the program does not connect to.
bool takeEntry(const addrinfo* entry, zHostAddress* address) {
  if (entry->ai_addr == nullptr) return false;
  std::memset(address, 0, sizeof *address);
  // The length is checked along with the family, so that the cast below reads only bytes the entry
  // has; a shorter entry falls through and is left out.
  if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
    address->family = AF_INET;
    std::memcpy(address->bytes, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
    return true;
  }
  if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
    address->family = AF_INET6;
    std::memcpy(address->bytes, &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
    return true;
  }
  return false;
}

// A full list or a repeated address leaves the list as it is, so an address keeps the place of its
// first appearance.
void append(zHostAddresses* addresses, const zHostAddress& address) {
  if (addresses->count >= HOST_ADDRESSES_MAX) return;
  for (int32_t i = 0; i < addresses->count; ++i)
    if (sameAddress(addresses->address[i], address)) return;
  addresses->address[addresses->count++] = address;
}

// SOCK_STREAM keeps the system from repeating each address once per socket type. On 0 the caller
// owns *found and must release it with freeaddrinfo.
int lookUp(const char* host, addrinfo** found) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  *found = nullptr;
  return getaddrinfo(host, nullptr, &hints, found);
}

// Made by startHostLookup and, once the thread runs, owned and deleted by runLookup.
struct LookupJob {
  HWND window;
  UINT message;
  zHostAddresses* result;
  char host[HOST_NAME_MAX_BYTES + 1];
};

DWORD WINAPI runLookup(void* parameter) {
  LookupJob* job = static_cast<LookupJob*>(parameter);
  addrinfo* found = nullptr;
  int error = lookUp(job->host, &found);
  // Set before the error is looked at, so that a failed lookup leaves an empty list and not what
  // *result held before.
  job->result->count = 0;
  if (error == 0) {
    orderHostAddresses(found, job->result);
    freeaddrinfo(found);
    // The lookup can succeed with no entry that takeEntry accepts; an error is put in its place,
    // since 0 promises the window at least one address.
    if (job->result->count == 0) error = WSAHOST_NOT_FOUND;
  }
  // Posted last: the addresses are complete by then, and the thread does not touch the result
  // again, so the receiver may free it. The error travels in the high word of lParam.
  PostMessageA(job->window, job->message, reinterpret_cast<WPARAM>(job->result), MAKELONG(0, error));
  delete job;
  return 0;
}

}  // namespace

void orderHostAddresses(const addrinfo* list, zHostAddresses* addresses) {
  addresses->count = 0;
  // Each family in the order the system gave it, then taken in turn.
  zHostAddresses byFamily[2] = {};
  // IPv6 goes to list 0 and IPv4 to list 1, each dropping its own duplicates. A lookup giving 4a,
  // 4b, 6a leaves {6a} and {4a, 4b}.
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    zHostAddress address;
    if (takeEntry(entry, &address)) append(&byFamily[address.family == AF_INET6 ? 0 : 1], address);
  }
  // Each round takes the i-th address of both families: 6a, 4a, then 4b for the example above.
  // With eight of each, append stops at the limit after four of each.
  for (int32_t i = 0; i < HOST_ADDRESSES_MAX; ++i)
    for (const zHostAddresses& family : byFamily)
      if (i < family.count) append(addresses, family.address[i]);
}

bool parseNumericHost(const char* host, zHostAddresses* addresses) {
  addresses->count = 0;
  // An empty text is turned away here, before inet_addr is asked to read it.
  if (host == nullptr || host[0] == '\0') return false;
  zHostAddress& address = addresses->address[0];
  std::memset(&address, 0, sizeof address);
  // inet_addr as the program has always read an IPv4 address; inet_pton for IPv6. Neither
  // needs WinSock started, which a lookup would.
  uint32_t v4 = static_cast<uint32_t>(inet_addr(host));
  if (v4 != INADDR_NONE) {
    address.family = AF_INET;
    std::memcpy(address.bytes, &v4, 4);
  } else if (inet_pton(AF_INET6, host, address.bytes) == 1) {
    address.family = AF_INET6;
  } else {
    return false;
  }
  // The count is raised only after a form has matched, so a false result leaves the list empty
  // even though its first entry was written to.
  addresses->count = 1;
  return true;
}

uint32_t onlyIPv4Address(const zHostAddresses& addresses) {
  uint32_t first = 0;
  // Walking backwards leaves the first address in the result, while an IPv6 address met anywhere
  // still gives 0. An empty list gives 0 too.
  for (int32_t i = addresses.count - 1; i >= 0; --i) {
    if (addresses.address[i].family == AF_INET6) return 0;
    std::memcpy(&first, addresses.address[i].bytes, 4);
  }
  return first;
}

int makeSocketAddress(const zHostAddress& address, uint16_t port, sockaddr_storage* target) {
  std::memset(target, 0, sizeof *target);
  if (address.family == AF_INET6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(target);
    in6->sin6_family = AF_INET6;
    // The port is already in network order and is stored as it is; a conversion here would swap it
    // twice.
    in6->sin6_port = port;
    std::memcpy(&in6->sin6_addr, address.bytes, 16);
    return static_cast<int>(sizeof *in6);
  }
  sockaddr_in* in = reinterpret_cast<sockaddr_in*>(target);
  in->sin_family = AF_INET;
  in->sin_port = port;
  std::memcpy(&in->sin_addr, address.bytes, 4);
  return static_cast<int>(sizeof *in);
}

HANDLE startHostLookup(HWND window, UINT message, const char* host, zHostAddresses* result) {
  if (host == nullptr || result == nullptr) return nullptr;
  size_t length = std::strlen(host);
  if (length > HOST_NAME_MAX_BYTES) return nullptr;
  LookupJob* job = new (std::nothrow) LookupJob;
  if (job == nullptr) return nullptr;
  job->window = window;
  job->message = message;
  job->result = result;
  // The job keeps its own copy, NUL included, so the caller's text may go away while the thread
  // runs. The length check above makes it fit.
  std::memcpy(job->host, host, length + 1);
  HANDLE thread = CreateThread(nullptr, 0, runLookup, job, 0, nullptr);
  if (thread == nullptr) {
    // No thread took the job over, so it is still this function's to delete.
    delete job;
    return nullptr;
  }
  // This gives up only the handle; the thread runs on to its end.
  CloseHandle(thread);
  // Not a handle of the system but the result's address, the same value the message brings in
  // wParam, so the caller can match the two. It must not be passed to CloseHandle.
  return reinterpret_cast<HANDLE>(result);
}
