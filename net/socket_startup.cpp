// Windows Sockets start-up and clean-up, the numeric-address test and the local address.
#include "net/socket_startup.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "net/host_addresses.h"
#include "net/socket.h"
#include "net/socket_factory.h"
#include "platform/globals.h"
#include "platform/winapi.h"

// Starts WinSock once for the process, on first need, and supplies sessions with their connection
// and the machine's own IPv4 address through two replaceable function pointers. The zSocket
// constructor and getLocalAddress both go through startupSockets, so whichever runs first does the
// start.
int GLBSocketsStarted = 0;
int GLBSocketsStarting = 0;
WSADATA GLBWsaData;
zSocketFactory GLBSocketFactory = createExecSocket;
zLocalAddressLookup GLBLocalAddressLookup = getLocalAddress;

zExecSocket* createExecSocket(zSocketExec* exec) {
  return new (std::nothrow) zExecSocket(GLBInstance, nullptr, exec);
}

int startupSockets() {
  if (GLBSocketsStarted) return 1;
  // A start already under way is waited for in 5-second sleeps, up to twelve (60 seconds); if it
  // ends without success, this call tries its own.
  for (int waits = 0; GLBSocketsStarting; ++waits) {
    if (waits == 12) return 0;
    Sleep(5000);
  }
  GLBSocketsStarting = 1;
  int result = WSAStartup(MAKEWORD(1, 1), &GLBWsaData);
  GLBSocketsStarting = 0;
  // The started flag stays 0 here, so a later call tries again.
  if (result != 0) return 0;
  GLBSocketsStarted = 1;
  return 1;
}

int isNumericHost(const char* host) {
  zHostAddresses addresses;
  return parseNumericHost(host, &addresses) ? 1 : 0;
}

uint32_t getLocalAddress(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  // WinSock answers gethostname only once started; the first check of a run may come
  // before any socket has started it.
  if (!startupSockets()) return 0;
  if (gethostname(buffer, size) != 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[size - 1] = '\0';
  struct hostent* entry = gethostbyname(buffer);
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
      entry->h_length < 4)
    return 0;
  const unsigned char* octets = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
  uint32_t address;
  std::memcpy(&address, octets, 4);
  std::snprintf(buffer, static_cast<size_t>(size), "%d.%d.%d.%d", octets[0], octets[1],
                octets[2], octets[3]);
  return address;
}
