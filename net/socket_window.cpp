// The socket window: it hands each lookup completion and network event to the socket in the
// table entry its message names.
#include "net/socket_window.h"

#include <vector>

#include "net/socket_startup.h"

// Routes window messages to sockets by slot number. A socket takes a table entry, and its lookup
// reports, network events and timers carry that entry's index in the message number or timer id,
// which SocketWndProc turns back into a table position. Messages for an entry that has since been
// released find null there and reach no socket. The window class has to be registered before the
// window is created.
zSocket* GLBSocketTable[SOCKET_SLOTS] = {};
HWND GLBSocketWindow = nullptr;
int GLBSocketClassRegistered = 0;

namespace {

const char kSocketWindowClass[] = "TarnHiddenSocketWindow";

struct OrphanLookup {
  int32_t slot;
  HANDLE task;
  zHostAddresses* result;
};

// Never destroyed: a lookup's thread may still write into an orphan's block while the
// program ends.
std::vector<OrphanLookup>& orphans() {
  static std::vector<OrphanLookup>* pending = new std::vector<OrphanLookup>;
  return *pending;
}

// Slot and task must both match. False means the report belonged to no orphan, and nothing is
// freed.
bool releaseOrphanLookup(int32_t slot, HANDLE task) {
  std::vector<OrphanLookup>& pending = orphans();
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->slot != slot || it->task != task) continue;
    delete it->result;
    // The erase invalidates the iterator, so the loop must end here.
    pending.erase(it);
    return true;
  }
  return false;
}

bool slotHasOrphan(int32_t slot) {
  for (const OrphanLookup& orphan : orphans())
    if (orphan.slot == slot) return true;
  return false;
}

}  // namespace

void registerSocketClass(HINSTANCE instance) {
  if (GLBSocketClassRegistered) return;
  WNDCLASSA windowClass = {};
  windowClass.style = 0;
  windowClass.lpfnWndProc = SocketWndProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 4;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kSocketWindowClass;
  RegisterClassA(&windowClass);
  GLBSocketClassRegistered = 1;
}

void createSocketWindow(HINSTANCE instance, HWND parent) {
  if (GLBSocketWindow != nullptr) return;
  GLBSocketWindow = CreateWindowExA(0, kSocketWindowClass, "", WS_POPUP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr,
                                    instance, nullptr);
}

int32_t registerSocketSlot(zSocket* socket) {
  for (int32_t i = 0; i < SOCKET_SLOTS; ++i) {
    // If slots 0 and 1 are taken and slot 2 is empty but still has an orphan, the search goes on
    // to slot 3.
    if (GLBSocketTable[i] == nullptr && !slotHasOrphan(i)) {
      GLBSocketTable[i] = socket;
      return i;
    }
  }
  return -1;
}

void releaseSocketSlot(int32_t index) {
  // The range check lets a caller hand back the -1 of a failed registerSocketSlot.
  if (index >= 0 && index < SOCKET_SLOTS) GLBSocketTable[index] = nullptr;
}

// Takes ownership of result, which must come from new because releaseOrphanLookup deletes it.
void adoptOrphanLookup(int32_t slot, HANDLE task, zHostAddresses* result) {
  orphans().push_back(OrphanLookup{slot, task, result});
}

LRESULT CALLBACK SocketWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= SOCK_MSG_RESOLVED && message < SOCK_MSG_RESOLVED + SOCKET_SLOTS) {
    int32_t slot = static_cast<int32_t>(message - SOCK_MSG_RESOLVED);
    zSocket* socket = GLBSocketTable[slot];
    // A report that no socket takes, because the entry is empty or the handler returns a negative
    // value, may be an orphan's; its block can be freed now that the lookup has reported.
    if (socket == nullptr || socket->handleHostResolved(window, message, wParam, lParam) < 0)
      releaseOrphanLookup(slot, reinterpret_cast<HANDLE>(wParam));
    return 0;
  }
  if (message >= SOCK_MSG_SELECT && message < SOCK_MSG_SELECT + SOCKET_SLOTS) {
    zSocket* socket = GLBSocketTable[message - SOCK_MSG_SELECT];
    if (socket != nullptr) socket->handleSelectEvent(window, message, wParam, lParam);
    return 0;
  }
  // Windows timers repeat until killed, so one left over from a released slot is stopped at its
  // next tick.
  if (message == WM_TIMER && wParam >= SOCK_ATTEMPT_TIMER_BASE && wParam < SOCK_ATTEMPT_TIMER_BASE + SOCKET_SLOTS) {
    zSocket* socket = GLBSocketTable[wParam - SOCK_ATTEMPT_TIMER_BASE];
    if (socket != nullptr)
      socket->attemptDue();
    else
      KillTimer(window, wParam);
    return 0;
  }
  if (message == WM_TIMER && wParam >= SOCK_TIMER_BASE && wParam < SOCK_TIMER_BASE + SOCKET_SLOTS) {
    zSocket* socket = GLBSocketTable[wParam - SOCK_TIMER_BASE];
    if (socket != nullptr)
      socket->resumeReading();
    else
      KillTimer(window, wParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void cleanupSockets() {
  // The window goes before Winsock, so that no socket message is handled after WSACleanup.
  // Resetting both variables makes a second call do nothing.
  if (GLBSocketWindow != nullptr) {
    DestroyWindow(GLBSocketWindow);
    GLBSocketWindow = nullptr;
  }
  if (GLBSocketsStarted) {
    WSACleanup();
    GLBSocketsStarted = 0;
  }
}
