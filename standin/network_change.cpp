// Stand-in address-change notification: the pending overlapped requests, each completed by
// the next change of the machine's addresses (a test's standin::changeNetworkAddresses) or
// by its cancellation.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/winapi.h"
#include "standin/recorder.h"

namespace {

// What Windows leaves in OVERLAPPED::Internal: the request's NTSTATUS.
const ULONG_PTR kStatusSuccess = 0;
const ULONG_PTR kStatusPending = 0x00000103;
const ULONG_PTR kStatusCancelled = 0xC0000120;

std::mutex& requestsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<OVERLAPPED*>& pendingRequests() {
  static std::vector<OVERLAPPED*> requests;
  return requests;
}

void complete(OVERLAPPED* request, ULONG_PTR status) {
  request->Internal = status;
  if (request->hEvent != nullptr) SetEvent(request->hEvent);
}

}  // namespace

DWORD NotifyAddrChange(HANDLE* handle, OVERLAPPED* overlapped) {
  if (handle == nullptr || overlapped == nullptr) {
    std::fprintf(stderr, "stand-in: NotifyAddrChange is taken only with an OVERLAPPED and a handle\n");
    return ERROR_NOT_SUPPORTED;
  }
  std::lock_guard<std::mutex> hold(requestsLock());
  std::vector<OVERLAPPED*>& requests = pendingRequests();
  if (std::find(requests.begin(), requests.end(), overlapped) != requests.end()) return ERROR_INVALID_PARAMETER;
  if (overlapped->hEvent != nullptr) ResetEvent(overlapped->hEvent);
  overlapped->Internal = kStatusPending;
  requests.push_back(overlapped);
  *handle = INVALID_HANDLE_VALUE;  // for GetOverlappedResult, which the program does not call
  return ERROR_IO_PENDING;
}

BOOL CancelIPChangeNotify(OVERLAPPED* overlapped) {
  std::lock_guard<std::mutex> hold(requestsLock());
  std::vector<OVERLAPPED*>& requests = pendingRequests();
  auto found = std::find(requests.begin(), requests.end(), overlapped);
  if (found == requests.end()) return FALSE;
  requests.erase(found);
  complete(overlapped, kStatusCancelled);
  return TRUE;
}

namespace standin {

int changeNetworkAddresses() {
  std::vector<OVERLAPPED*> requests;
  {
    std::lock_guard<std::mutex> hold(requestsLock());
    requests.swap(pendingRequests());
  }
  for (OVERLAPPED* request : requests) complete(request, kStatusSuccess);
  return static_cast<int>(requests.size());
}

}  // namespace standin
