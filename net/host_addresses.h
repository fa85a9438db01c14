// The addresses a server's name stands for, of both families, in the order a connection tries
// them, and the lookup that finds them without holding up the message loop.
#pragma once

#include <cstdint>

#include "net/net_limits.h"
#include "platform/winapi.h"

struct zHostAddress {
  uint16_t family;  // AF_INET or AF_INET6
  unsigned char bytes[16];  // 4 for AF_INET, in network order
};

struct zHostAddresses {
  int32_t count;
  zHostAddress address[HOST_ADDRESSES_MAX];
};

// The addresses of a lookup's list in the order RFC 8305 tries them: the families
// alternating, IPv6 first, each address once, at most HOST_ADDRESSES_MAX. Entries of other
// families are left out.
void orderHostAddresses(const addrinfo* list, zHostAddresses* addresses);

// An address written as one (dotted IPv4 as inet_addr reads it, or IPv6 without brackets) as
// the only address of addresses; false for a name, which needs a lookup.
bool parseNumericHost(const char* host, zHostAddresses* addresses);

// The first IPv4 address (network order), or 0 when there is none or when the list holds an
// IPv6 address as well: a server with both is looked up again for each check, so that its
// IPv6 address keeps its head start.
uint32_t onlyIPv4Address(const zHostAddresses& addresses);

// The socket address for one of the addresses and a port in network order; its length.
int makeSocketAddress(const zHostAddress& address, uint16_t port, sockaddr_storage* target);

// Looks host up on a thread of its own (getaddrinfo blocks, and the system offers no
// asynchronous form on every Windows the program runs on). When it is done it writes the
// addresses into *result, then posts message to window with wParam the task returned and
// lParam MAKELONG(0, error), 0 when at least one address was found. result must stay
// allocated until that message has come; the lookup cannot be cancelled. Null, with nothing
// started, when no thread could be made.
HANDLE startHostLookup(HWND window, UINT message, const char* host, zHostAddresses* result);
