// The address-change notification, asked for again after each change it tells.
#include "app/address_watch.h"

#include <cstring>

zAddressWatch::zAddressWatch() : mEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)), mOverlapped(), mArmed(false) {
  mArmed = arm();
}

zAddressWatch::~zAddressWatch() {
  // The system writes into mOverlapped until the cancelled request has completed, which
  // signals the event.
  if (mArmed && CancelIPChangeNotify(&mOverlapped)) WaitForSingleObject(mEvent, 1000);
  if (mEvent != nullptr) CloseHandle(mEvent);
}

bool zAddressWatch::arm() {
  if (mEvent == nullptr) return false;
  ResetEvent(mEvent);
  std::memset(&mOverlapped, 0, sizeof mOverlapped);
  mOverlapped.hEvent = mEvent;
  // The handle is the system's, for GetOverlappedResult; it is never closed by the caller.
  HANDLE request = nullptr;
  return NotifyAddrChange(&request, &mOverlapped) == ERROR_IO_PENDING;
}

bool zAddressWatch::changed() {
  if (!mArmed || WaitForSingleObject(mEvent, 0) != WAIT_OBJECT_0) return false;
  mArmed = arm();
  return true;
}
