// Stand-in for the Windows Sockets start-up calls.
#include "platform/winapi.h"

#include <cstring>

// Answers the sockets start and end calls with success, echoing the requested version and keeping
// no state between the two.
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
