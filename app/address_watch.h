// zAddressWatch: tells when the machine's network addresses change (a new network, a cable
// or Wi-Fi coming or going, a VPN), through the system's address-change notification on an
// event that the controller looks at on each tick. Where the system never signals it (Wine),
// nothing is told; the resume message and the connected-only minute still hold.
#pragma once

#include "platform/winapi.h"

class zAddressWatch {
 public:
  zAddressWatch();
  ~zAddressWatch();
  zAddressWatch(const zAddressWatch&) = delete;
  zAddressWatch& operator=(const zAddressWatch&) = delete;

  // True once for each notification since the last call; the watch is then asked again, so
  // that the next change is told too. Never waits.
  bool changed();

 private:
  // Asks the system for the next change; false when it takes no such request.
  bool arm();

  HANDLE mEvent;
  OVERLAPPED mOverlapped;
  bool mArmed;
};
