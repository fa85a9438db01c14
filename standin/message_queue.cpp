// Stand-in windows, the thread's message queue and timers. Messages may be posted from any
// thread (the lookup helpers do); windows and timers belong to the program's one thread.
// As on Windows, posted messages come first, then WM_PAINT for an invalid visible window,
// then WM_TIMER. When nothing is due, GetMessageA sleeps in poll() until a socket event, a
// posted message, an invalidated window or the next timer.
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/winapi.h"
#include "standin/controls.h"
#include "standin/event_loop.h"
#include "standin/window_state.h"

namespace {

// Keeps the live windows, the registered classes, one queue of posted messages and the running
// timers, and hands the program's loop its next message. GetMessageA and PeekMessageA call pump to
// poll the sockets, then try takePosted, takePaint and takeDueTimer in that order;
// DispatchMessageA passes the result to a timer procedure or the window's procedure. SendMessageA
// and SendMessageW bypass the queue and call the procedure directly. The mutex guards just the
// posted messages, so windows, classes and timers must stay on one thread. Window handles are
// plain pointers, which IsWindow looks up in the live list.
struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;
};

struct Queue {
  std::mutex mutex;
  std::deque<MSG> posted;
  // Ends of the wake pipe: pump polls the read end, and a byte written to the other cuts its sleep
  // short.
  int wakeRead = -1;
  int wakeWrite = -1;
};

// Built on first use and not deleted, so a helper thread that posts while the process exits still
// finds a live queue and mutex.
Queue& queue() {
  static Queue* instance = [] {
    Queue* q = new Queue;
    posixnet::makeWakePipe(&q->wakeRead, &q->wakeWrite);
    return q;
  }();
  return *instance;
}

// Class names are compared without regard to letter case, as Windows compares them.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
typedef std::map<std::string, standin::WindowClassState, NoCase> ClassTable;

ClassTable& classes() {
  // The callback fills the new table directly. Going through classes() here would enter this
  // initialisation again before it had finished.
  static ClassTable* registered = [] {
    ClassTable* table = new ClassTable;
    standin::addSystemClasses([table](const char* name, WNDPROC proc, int extra, bool unicode) {
      (*table)[name] = standin::WindowClassState{proc, extra, 0, nullptr, unicode};
    });
    return table;
  }();
  return *registered;
}

std::vector<HWND>& windows() { return standin::liveWindows(); }

bool matches(const MSG& msg, HWND window, UINT first, UINT last);

HWND invalidWindow() {
  for (HWND window : windows())
    if (window->invalid && standin::isShown(window)) return window;
  return nullptr;
}

// Leaves the window's invalid flag set, so the same WM_PAINT is offered again until other code
// clears the flag.
bool takePaint(MSG* msg, HWND window, UINT first, UINT last) {
  HWND target = invalidWindow();
  if (target == nullptr) return false;
  MSG candidate;
  std::memset(&candidate, 0, sizeof candidate);
  candidate.hwnd = target;
  candidate.message = WM_PAINT;
  if (!matches(candidate, window, first, last)) return false;
  *msg = candidate;
  return true;
}

std::vector<Timer>& timers() {
  static std::vector<Timer> active;
  return active;
}

UINT_PTR gNextThreadTimerId = 1;

uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A null window accepts messages for any window or none, and a range of 0 to 0 accepts any
// message. Otherwise both ends of the range are included.
bool matches(const MSG& msg, HWND window, UINT first, UINT last) {
  if (window != nullptr && msg.hwnd != window) return false;
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

// Polls the sockets, waiting at most timeoutMs, and lets them post what became due.
void pump(int timeoutMs) {
  std::vector<posixnet::PollEntry> entries;
  standin::socketsPollEntries(&entries);
  {
    // The lock is released before the poll, since PostMessageA needs it. A message posted between
    // this check and the poll is not missed: its wake byte is in the pipe and ends the poll at
    // once.
    std::lock_guard<std::mutex> lock(queue().mutex);
    if (!queue().posted.empty()) timeoutMs = 0;
  }
  if (invalidWindow() != nullptr) timeoutMs = 0;
  posixnet::pollWait(entries.data(), entries.size(), queue().wakeRead, timeoutMs);
  // Drained before the caller looks at the queue. PostMessageA queues first and wakes second, so
  // the message behind a drained byte can already be found.
  posixnet::drainWake(queue().wakeRead);
  standin::socketsAfterPoll(entries);
}

// Takes the oldest posted message that passes the filter; those skipped keep their places. Without
// remove, the next call finds the same message again.
bool takePosted(MSG* msg, HWND window, UINT first, UINT last, bool remove) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  for (auto it = queue().posted.begin(); it != queue().posted.end(); ++it) {
    if (!matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove) queue().posted.erase(it);
    return true;
  }
  return false;
}

// Timer messages are made when asked for, one per timer at a time, as on Windows.
bool takeDueTimer(MSG* msg, HWND window, UINT first, UINT last, bool remove) {
  uint64_t now = nowMs();
  for (Timer& timer : timers()) {
    if (timer.due > now) continue;
    MSG candidate;
    std::memset(&candidate, 0, sizeof candidate);
    candidate.hwnd = timer.window;
    candidate.message = WM_TIMER;
    candidate.wParam = timer.id;
    candidate.lParam = reinterpret_cast<LPARAM>(timer.proc);
    candidate.time = static_cast<DWORD>(now);
    if (!matches(candidate, window, first, last)) continue;
    *msg = candidate;
    // Counted from now, not from the old due time, so a late program gets one message and not a
    // burst. With a period of 100, a timer due at 1000 and taken at 1350 is next due at 1450.
    if (remove) timer.due = now + timer.period;
    return true;
  }
  return false;
}

// The result is a poll timeout: -1 waits without limit when no timer runs, 0 means one is already
// due, and a timer due at 1500 with the clock at 1200 gives 300.
int msUntilNextTimer() {
  if (timers().empty()) return -1;
  uint64_t now = nowMs();
  uint64_t next = UINT64_MAX;
  for (const Timer& timer : timers()) next = timer.due < next ? timer.due : next;
  return next <= now ? 0 : static_cast<int>(next - now);
}

}  // namespace

namespace standin {

std::vector<HWND>& liveWindows() {
  static std::vector<HWND> live;
  return live;
}

bool isChild(HWND window) { return (window->style & WS_CHILD) != 0; }

// A child is shown if it and its ancestors, up to the first window without WS_CHILD, are visible;
// that window's owner does not matter. The 64-step limit ends the walk should the parent links
// form a ring.
bool isShown(HWND window) {
  for (int depth = 0; window != nullptr && depth < 64; ++depth) {
    if (!window->visible) return false;
    if (!isChild(window)) return true;
    window = window->parent;
  }
  return false;
}

// Returns a copy in creation order, so callers can destroy windows while going through it.
std::vector<HWND> childrenOf(HWND window) {
  std::vector<HWND> children;
  for (HWND live : windows())
    if (live->parent == window && isChild(live)) children.push_back(live);
  return children;
}

bool registerSystemClass(const char* name, WNDPROC proc, int extra) {
  if (classes().count(name) != 0) return false;
  classes()[name] = WindowClassState{proc, extra, 0, nullptr};
  return true;
}

// Null for an unregistered name. A std::map does not move its entries, so the pointer stays valid
// when more classes are registered.
WindowClassState* classOf(HWND window) {
  auto found = classes().find(window->className);
  return found == classes().end() ? nullptr : &found->second;
}

void wakeQueue() { posixnet::wake(queue().wakeWrite); }

}  // namespace standin

namespace {

// A name already taken, in whatever letter case, gives 0. Otherwise the result is the number of
// classes including the new one: 13 if there were 12 before.
WORD registerClass(const std::string& name, WNDPROC proc, int extra, UINT style, HICON icon, bool unicode) {
  if (classes().count(name) != 0) return 0;
  classes()[name] = standin::WindowClassState{proc, extra, style, icon, unicode};
  return static_cast<WORD>(classes().size());
}

HWND createWindow(DWORD exStyle, LPCSTR className, const std::u16string& windowName, LPCSTR ansiName,
                  DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                  HINSTANCE instance, LPVOID parameter);

}  // namespace

WORD RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr) return 0;
  return registerClass(windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->cbWndExtra,
                       windowClass->style, windowClass->hIcon, false);
}

// A class registered with W gets its text messages as UTF-16; the name is read as ASCII.
WORD RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr) return 0;
  return registerClass(standin::ansiBytes(windowClass->lpszClassName), windowClass->lpfnWndProc,
                       windowClass->cbWndExtra, windowClass->style, windowClass->hIcon, true);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  return createWindow(exStyle, className, standin::ansiText(windowName), windowName, style, x, y, width,
                      height, parent, menu, instance, parameter);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  if (className == nullptr) return nullptr;
  std::string name = standin::ansiBytes(className);
  std::u16string title = standin::wideText(windowName);
  // The title goes back to ANSI for the CREATESTRUCTA, while the window keeps the UTF-16 form.
  // Both strings must live until createWindow returns.
  std::string ansiTitle = standin::ansiBytes(title);
  return createWindow(exStyle, name.c_str(), title, ansiTitle.c_str(), style, x, y, width, height, parent,
                      menu, instance, parameter);
}

namespace {

// Takes the title twice: UTF-16 to store, ANSI bytes for the creation messages. Null comes back
// for an unknown class, a bad parent or a refusal by the window's procedure; in that last case the
// window has been destroyed again.
HWND createWindow(DWORD exStyle, LPCSTR className, const std::u16string& windowName, LPCSTR ansiName,
                  DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                  HINSTANCE instance, LPVOID parameter) {
  LPCSTR windowNameBytes = ansiName;
  if (className == nullptr) return nullptr;
  auto found = classes().find(className);
  if (found == classes().end()) return nullptr;
  // A child window needs a parent, and its menu argument is its control number.
  if ((style & WS_CHILD) && !IsWindow(parent)) return nullptr;
  if (parent != nullptr && !IsWindow(parent)) return nullptr;
  HWND window = new zStandinWindow;
  window->proc = found->second.proc;
  window->unicode = found->second.unicode;
  window->className = found->first;
  window->extra.assign(static_cast<size_t>(found->second.windowExtra), 0);
  window->style = style;
  window->exStyle = exStyle;
  window->parent = parent;
  if (style & WS_CHILD)
    window->id = static_cast<int>(reinterpret_cast<INT_PTR>(menu));
  else
    window->menu = menu;
  // A default x also discards y, and a default width also discards height. With x default, y 40,
  // width 300 and height 200, the rectangle is 0, 0, 300, 200.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 100;
  window->rect = RECT{x, y, x + width, y + height};
  // Listed before the first message, since DefWindowProcA answers 0 for a handle IsWindow does not
  // know, and a 0 for WM_NCCREATE ends the creation.
  windows().push_back(window);
  CREATESTRUCTA create = {parameter, instance, menu,   parent,     height,   width,
                          y,         x,        static_cast<LONG>(style), windowNameBytes, className,
                          exStyle};
  LPARAM createParameter = reinterpret_cast<LPARAM>(&create);
  if (!window->proc(window, WM_NCCREATE, 0, createParameter)) {
    DestroyWindow(window);
    return nullptr;
  }
  // Set between the two messages, so the title can be read in WM_CREATE but not yet in
  // WM_NCCREATE.
  window->title = windowName;
  if (window->proc(window, WM_CREATE, 0, createParameter) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (style & WS_VISIBLE) window->visible = window->invalid = true;
  return window;
}

}  // namespace

BOOL IsWindow(HWND window) {
  for (HWND live : windows())
    if (live == window) return TRUE;
  return FALSE;
}

namespace {

// WM_DESTROY goes to a window before its children, as on Windows.
void sendDestroy(HWND window) {
  // Makes a DestroyWindow call from inside this window's own WM_DESTROY handler return FALSE
  // instead of starting over.
  window->destroying = true;
  window->proc(window, WM_DESTROY, 0, 0);
  // The list is a copy, and one child's handler may destroy a sibling, so each child is checked
  // again before its turn.
  for (HWND child : standin::childrenOf(window))
    if (IsWindow(child) && !child->destroying) sendDestroy(child);
}

// Children are freed first; WM_NCDESTROY comes after them.
void freeWindow(HWND window) {
  for (HWND child : standin::childrenOf(window))
    if (IsWindow(child)) freeWindow(child);
  // Sent while the window is still listed and allocated, so its procedure can use the handle. The
  // queue's lock must not be held here, or a handler that posts a message would block on it.
  window->proc(window, WM_NCDESTROY, 0, 0);
  if (standin::focusedWindow() == window) standin::focusedWindow() = nullptr;
  // As on Windows, a window's menu bar goes with it.
  if (window->menu != nullptr) DestroyMenu(window->menu);
  {
    // Messages and timers for this window go before its memory does, otherwise a later GetMessageA
    // could return a dead handle.
    std::lock_guard<std::mutex> lock(queue().mutex);
    std::deque<MSG>& posted = queue().posted;
    for (auto it = posted.begin(); it != posted.end();) it = it->hwnd == window ? posted.erase(it) : it + 1;
  }
  std::vector<Timer>& active = timers();
  for (auto it = active.begin(); it != active.end();) it = it->window == window ? active.erase(it) : it + 1;
  std::vector<HWND>& live = windows();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (*it == window) {
      live.erase(it);
      break;
    }
  }
  delete window;
}

}  // namespace

// The windows the window owns are destroyed first, then the window and its children.
BOOL DestroyWindow(HWND window) {
  if (!IsWindow(window) || window->destroying) return FALSE;
  window->destroying = true;
  std::vector<HWND> owned;
  for (HWND live : windows())
    if (live->parent == window && !standin::isChild(live)) owned.push_back(live);
  for (HWND each : owned)
    if (IsWindow(each)) DestroyWindow(each);
  // A handler run above may have destroyed this window's parent, and a child is freed along with
  // its parent.
  if (!IsWindow(window)) return TRUE;
  sendDestroy(window);
  if (IsWindow(window)) freeWindow(window);
  return TRUE;
}

namespace {

bool isTextMessage(UINT message) { return message == WM_SETTEXT || message == WM_GETTEXT; }

// A text message between a caller of one form and a window procedure of the other, converted
// as Windows converts it: through the ANSI code page, so that an ANSI window loses what that
// code page lacks.
LRESULT sendConverted(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromUnicode) {
  if (message == WM_SETTEXT) {
    if (fromUnicode) {
      // The converted text lives just until the call returns, so a procedure that keeps it must
      // copy it. A null lParam is passed on as 0, not as an empty text.
      std::string bytes = standin::ansiBytes(standin::wideText(reinterpret_cast<LPCWSTR>(lParam)));
      return window->proc(window, message, wParam, lParam != 0 ? reinterpret_cast<LPARAM>(bytes.c_str()) : 0);
    }
    std::u16string text = standin::ansiText(reinterpret_cast<LPCSTR>(lParam));
    return window->proc(window, message, wParam, lParam != 0 ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
  }
  // WM_GETTEXT: read in the window's form, given in the caller's, cut to its buffer.
  if (wParam == 0 || lParam == 0) return 0;
  std::u16string text;
  if (fromUnicode) {
    // Room for two bytes per character, as double-byte code pages need, plus a terminator: a
    // caller's buffer of 10 units gives 21 bytes here, and the converted text is cut to 9 units.
    // The zero fill yields an empty text if the procedure writes nothing.
    std::vector<char> bytes(2 * wParam + 1, '\0');
    window->proc(window, message, static_cast<WPARAM>(bytes.size()), reinterpret_cast<LPARAM>(bytes.data()));
    text = standin::ansiText(bytes.data()).substr(0, wParam - 1);
    std::memcpy(reinterpret_cast<WCHAR*>(lParam), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<LRESULT>(text.size());
  }
  std::vector<WCHAR> units(wParam + 1, 0);
  window->proc(window, message, static_cast<WPARAM>(units.size()), reinterpret_cast<LPARAM>(units.data()));
  std::string bytes = standin::ansiBytes(units.data()).substr(0, wParam - 1);
  std::memcpy(reinterpret_cast<char*>(lParam), bytes.c_str(), bytes.size() + 1);
  return static_cast<LRESULT>(bytes.size());
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return 0;
  switch (message) {
    case WM_SETTEXT:
      window->title = standin::wideText(reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      // Guards the subtraction below, which would wrap round for a size of 0. With a size of 5,
      // the title "Window" is cut to "Wind" and 4 is returned, the terminator not counted.
      if (wParam == 0 || lParam == 0) return 0;
      std::u16string text = window->title.substr(0, wParam - 1);
      std::memcpy(reinterpret_cast<WCHAR*>(lParam), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      return static_cast<LRESULT>(text.size());
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      window->title = standin::ansiText(reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->title.size());
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return standin::defaultControlColour(message, reinterpret_cast<HDC>(wParam));
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      std::string text = standin::ansiBytes(window->title).substr(0, wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    // Alt+F4 asks the top-level window to close, by a posted system command, unless its
    // class forbids closing; the system command's close is a WM_CLOSE sent at once.
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN)) {
        HWND top = window;
        while ((top->style & 0x40000000u) && top->parent != nullptr && IsWindow(top->parent))
          top = top->parent;  // a child's root; an owned window is a root of its own
        standin::WindowClassState* topClass = standin::classOf(top);
        if (topClass == nullptr || !(topClass->style & CS_NOCLOSE)) PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
      // still counts as SC_CLOSE, which is 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    // A window that does not answer agrees that the session may end.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // takePaint leaves the window invalid, so a WM_PAINT that led to no painting would be
      // offered over and over.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  if (!IsWindow(window)) return 0;
  LONG_PTR old = 0;
  if (index == GWLP_USERDATA) {
    old = window->userData;
    window->userData = value;
  } else if (index >= 0 && static_cast<size_t>(index) + sizeof value <= window->extra.size()) {
    // Non-negative indexes are byte offsets into the extra bytes, and the whole value must fit:
    // with 16 bytes and an 8-byte value, 8 is accepted and 12 is not. Copying with memcpy allows
    // an unaligned offset.
    std::memcpy(&old, window->extra.data() + index, sizeof value);
    std::memcpy(window->extra.data() + index, &value, sizeof value);
  }
  return old;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  if (!IsWindow(window)) return 0;
  if (index == GWLP_USERDATA) return window->userData;
  // The cast through LONG carries the sign, so a style with WS_POPUP comes out negative.
  if (index == GWL_STYLE) return static_cast<LONG_PTR>(static_cast<LONG>(window->style));
  if (index == GWL_EXSTYLE) return static_cast<LONG_PTR>(static_cast<LONG>(window->exStyle));
  if (index == GWLP_ID) return standin::isChild(window) ? window->id : 0;
  LONG_PTR value = 0;
  if (index >= 0 && static_cast<size_t>(index) + sizeof value <= window->extra.size())
    std::memcpy(&value, window->extra.data() + index, sizeof value);
  return value;
}

// The handle is not checked, and null is allowed, as PostQuitMessage uses it. The message must be
// queued before the wake byte is written, or the loop could wake, find nothing and sleep again.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  std::memset(&msg, 0, sizeof msg);
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(nowMs());
  {
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().posted.push_back(msg);
  }
  posixnet::wake(queue().wakeWrite);
  return TRUE;
}

// Runs the procedure on the caller's thread before returning. Text is converted on the way where
// the window needs it: WM_SETTEXT and WM_GETTEXT for a W class, and the messages that
// isItemTextMessage picks out.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return 0;
  if (window->unicode && isTextMessage(message)) return sendConverted(window, message, wParam, lParam, false);
  if (standin::isItemTextMessage(window, message)) return standin::sendItemTextFromAnsi(window, message, wParam, lParam);
  return window->proc(window, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) return 0;
  if (!window->unicode && isTextMessage(message)) return sendConverted(window, message, wParam, lParam, true);
  return window->proc(window, message, wParam, lParam);
}

// WM_QUIT comes back with TRUE like other messages, so the caller must look for it. PM_REMOVE
// makes no difference to WM_PAINT.
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  pump(0);
  bool take = (remove & PM_REMOVE) != 0;
  if (takePosted(msg, window, first, last, take)) return TRUE;
  if (takePaint(msg, window, first, last)) return TRUE;
  return takeDueTimer(msg, window, first, last, take) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
  for (int round = 0;; ++round) {
    // The first round polls without waiting, so sockets get a turn even when a message is ready.
    // Later rounds may sleep, and a wake that yields nothing leads to another round with a fresh
    // timeout.
    pump(round == 0 ? 0 : msUntilNextTimer());
    if (takePosted(msg, window, first, last, true) || takePaint(msg, window, first, last) ||
        takeDueTimer(msg, window, first, last, true))
      return msg->message == WM_QUIT ? FALSE : TRUE;
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  // The window may have been destroyed since the message was taken; the message is then dropped.
  if (msg->hwnd == nullptr || !IsWindow(msg->hwnd)) return 0;
  return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Queued behind the messages already posted, so an unfiltered loop handles those before
// GetMessageA returns FALSE.
void PostQuitMessage(int exitCode) { PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  if (window != nullptr && !IsWindow(window)) return 0;
  if (milliseconds < 10) milliseconds = 10;
  // Without a window the caller's id is ignored and a fresh number is given, which KillTimer needs
  // later.
  if (window == nullptr) id = gNextThreadTimerId++;
  // Setting an existing timer again changes it in place and restarts its wait, so a window and id
  // pair has one entry.
  for (Timer& timer : timers()) {
    if (timer.window == window && timer.id == id) {
      timer.period = milliseconds;
      timer.proc = proc;
      timer.due = nowMs() + milliseconds;
      return window == nullptr ? id : 1;
    }
  }
  timers().push_back(Timer{window, id, milliseconds, proc, nowMs() + milliseconds});
  // A window's timer reports 1 and not its id, since an id of 0 is accepted and would look like
  // failure.
  return window == nullptr ? id : 1;
}

// Leaves no WM_TIMER of this timer waiting, because takeDueTimer builds them on request and does
// not queue them.
BOOL KillTimer(HWND window, UINT_PTR id) {
  std::vector<Timer>& active = timers();
  for (auto it = active.begin(); it != active.end(); ++it) {
    if (it->window == window && it->id == id) {
      active.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}
