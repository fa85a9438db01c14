// Stand-in shell and registry: ShellExecuteA and CreateProcessA recorded as a user would see
// them start, the machine's registry keys a test set, the expansion of environment variables,
// the user's notification state a test set, and ShellExecuteW's open answered by the test's
// browser on a thread of its own.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winapi.h"
#include "standin/recorder.h"
#include "standin/unix_path.h"

// Answers the program's shell and registry calls from lists and maps held in memory, so a test can
// set what the program finds and read what it tried to start. Registry values live in one map
// keyed by lower-case path; an opened key carries just its path, and a query looks the value up
// again. ShellExecuteA and CreateProcessA append to launches(), while ShellExecuteW keeps a list
// of its own under a mutex, because its handler runs on another thread. Command line splitting and
// variable expansion are worked out here in full.
struct zStandinKey {
  std::string path;
};

namespace {

// Key paths are compared as Windows compares them, without regard to case.
std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Value {
  std::string text;
  bool expand;
};

std::map<std::string, Value>& machineKeys() {
  static std::map<std::string, Value> keys;
  return keys;
}

// The predefined keys (HKEY_LOCAL_MACHINE and its kin) are numbers, not keys opened.
bool isRootKey(HKEY key) {
  // A predefined key is not a pointer to a zStandinKey, so this test has to come before a handle
  // is dereferenced or deleted.
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x800000FFu;
}

// The program's file at the start of a command line: quoted, or up to the first blank.
std::string programOf(const char* commandLine) {
  std::string line = commandLine;
  if (!line.empty() && line[0] == '"') {
    // With the closing quote at index end, the name is the end - 1 characters after the opening
    // one; without a closing quote it is the whole rest.
    size_t end = line.find('"', 1);
    return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return line.substr(0, line.find(' '));
}

}  // namespace

QUERY_USER_NOTIFICATION_STATE& notificationState() {
  static QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  return state;
}

namespace standin {

void setUserNotificationState(int state) { notificationState() = static_cast<QUERY_USER_NOTIFICATION_STATE>(state); }

std::vector<LaunchRecord>& launches() {
  static std::vector<LaunchRecord> records;
  return records;
}

void setMachineKeyDefault(const std::string& keyPath, const std::string& value, bool expand) {
  machineKeys()[folded(keyPath)] = Value{value, expand};
}

// Handles opened earlier stay valid to close, but a query through them then finds no value.
void clearMachineKeys() { machineKeys().clear(); }

}  // namespace standin

HRESULT SHQueryUserNotificationState(QUERY_USER_NOTIFICATION_STATE* state) {
  if (state == nullptr) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
  *state = notificationState();
  return S_OK;
}

// The new handle holds the full path below HKEY_LOCAL_MACHINE; opening from another handle joins
// the two with a backslash. The caller releases it with RegCloseKey.
LONG RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD, DWORD, HKEY* key) {
  if (key == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (parent == HKEY_LOCAL_MACHINE)
    path = subKey;
  else if (parent != nullptr && !isRootKey(parent))
    path = parent->path + "\\" + subKey;
  else
    return ERROR_FILE_NOT_FOUND;
  // A key exists when it, or a key below it, was given a value.
  std::string wanted = folded(path);
  bool found = false;
  for (const auto& entry : machineKeys())
    if (entry.first == wanted || entry.first.compare(0, wanted.size() + 1, wanted + "\\") == 0) found = true;
  if (!found) return ERROR_FILE_NOT_FOUND;
  *key = new zStandinKey{path};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (key == nullptr || isRootKey(key)) return ERROR_INVALID_HANDLE;
  // Keys here have just their default value, which is asked for with a null or empty name.
  if (name != nullptr && name[0] != '\0') return ERROR_FILE_NOT_FOUND;
  // A key that exists merely as the parent of another has no entry of its own and ends here.
  auto found = machineKeys().find(folded(key->path));
  if (found == machineKeys().end()) return ERROR_FILE_NOT_FOUND;
  const Value& value = found->second;
  if (type != nullptr) *type = value.expand ? REG_EXPAND_SZ : REG_SZ;
  DWORD needed = static_cast<DWORD>(value.text.size() + 1);
  if (size == nullptr) return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  // Nothing is copied in part. The value abc needs 4 bytes: without a buffer the call succeeds and
  // reports 4, with a buffer of 3 it reports 4 and ERROR_MORE_DATA.
  if (data == nullptr || *size < needed) {
    *size = needed;
    return data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
  }
  std::memcpy(data, value.text.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr || isRootKey(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

DWORD ExpandEnvironmentStringsA(LPCSTR text, LPSTR expanded, DWORD size) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    // A percent sign that starts no known variable is copied alone, so its partner may open the
    // next name: with A unset and B set to x, %A%B% becomes %Ax.
    const char* end = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
    const char* value = end != nullptr ? std::getenv(std::string(p + 1, end).c_str()) : nullptr;
    if (value != nullptr) {
      out += value;
      p = end;
    } else {
      out += *p;
    }
  }
  // A buffer that is too small is left untouched; the result is the size needed, terminator
  // included, either way.
  if (out.size() + 1 <= size && expanded != nullptr) std::memcpy(expanded, out.c_str(), out.size() + 1);
  return static_cast<DWORD>(out.size() + 1);
}

// The shell opens anything named: a URL by its scheme's handler, a file by its type. The
// result above 32 is success, as on Windows.
HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int) {
  if (file == nullptr || file[0] == '\0') return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
  standin::launches().push_back(standin::LaunchRecord{"shell", verb != nullptr ? verb : "", file,
                                                      parameters != nullptr ? parameters : ""});
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
}

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, void*, void*, BOOL, DWORD, void*, LPCSTR,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* process) {
  if (startup == nullptr || process == nullptr || (application == nullptr && commandLine == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program = application != nullptr ? application : programOf(commandLine);
  struct stat status;
  // Nothing is started, but the program must exist as a regular file, so a missing one or a
  // directory fails and leaves no record.
  if (::stat(zUnixPath(program.c_str()).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  standin::launches().push_back(standin::LaunchRecord{"process", "", program, commandLine != nullptr ? commandLine : ""});
  // Handles the caller closes: events, which CloseHandle takes.
  process->hProcess = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // Both events are manual-reset and already signaled, so a wait on either returns at once, as for
  // a process that has ended.
  process->hThread = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  process->dwProcessId = process->dwThreadId = 0;
  return TRUE;
}

// ---- the browser's open ----

namespace {

// Guards gOpened and gHandler, which a handler's thread may use while the program opens something
// else.
std::mutex gShellMutex;
std::vector<std::string> gOpened;
std::function<void(const std::string&)> gHandler;

}  // namespace

namespace standin {

std::vector<std::string> shellOpened() {
  std::lock_guard<std::mutex> lock(gShellMutex);
  return gOpened;
}

void setShellOpenHandler(std::function<void(const std::string& file)> handler) {
  std::lock_guard<std::mutex> lock(gShellMutex);
  gHandler = std::move(handler);
}

}  // namespace standin

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  if (file == nullptr) return reinterpret_cast<HINSTANCE>(2);  // ERROR_FILE_NOT_FOUND
  char text[4096];
  int length = WideCharToMultiByte(CP_UTF8, 0, file, -1, text, sizeof text, nullptr, nullptr);
  if (length <= 0) return reinterpret_cast<HINSTANCE>(2);
  (void)operation;
  std::string opened(text);
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> lock(gShellMutex);
    gOpened.push_back(opened);
    // The handler is copied under the lock and called outside it, so it may itself call
    // shellOpened or setShellOpenHandler without a deadlock.
    handler = gHandler;
  }
  // The thread outlives this call, so it captures copies; nothing waits for it to finish.
  if (handler) std::thread([handler, opened] { handler(opened); }).detach();
  return reinterpret_cast<HINSTANCE>(33);
}

// Splits into strings first, then packs pointers and texts into one LocalAlloc block, which the
// caller frees as a whole.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> arguments;
  const char16_t* at = commandLine != nullptr ? commandLine : u"";
  if (*at == 0) {
    char16_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, and the argument is then left empty.
    arguments.emplace_back(path, length < MAX_PATH ? length : 0);
  } else {
    // The program's name: up to its closing quote, or to the first blank.
    std::u16string name;
    if (*at == u'"') {
      for (++at; *at != 0 && *at != u'"'; ++at) name += *at;
      if (*at == u'"') ++at;
    } else {
      for (; *at != 0 && *at != u' ' && *at != u'\t'; ++at) name += *at;
    }
    arguments.push_back(name);
    for (;;) {
      while (*at == u' ' || *at == u'\t') ++at;
      if (*at == 0) break;
      std::u16string argument;
      bool quoted = false;
      for (; *at != 0 && (quoted || (*at != u' ' && *at != u'\t'));) {
        // Backslashes are counted first because their meaning depends on whether a quote follows;
        // without one they are kept as they are.
        size_t backslashes = 0;
        while (*at == u'\\') ++backslashes, ++at;
        if (*at != u'"') {
          argument.append(backslashes, u'\\');
          if (*at != 0 && (quoted || (*at != u' ' && *at != u'\t'))) argument += *at++;
          continue;
        }
        argument.append(backslashes / 2, u'\\');
        // Three backslashes and a quote give one backslash and a literal quote; two and a quote
        // give one backslash, and the quote opens or closes.
        if (backslashes % 2 == 1) {
          argument += u'"';
        } else if (quoted && at[1] == u'"') {
          // "" inside quotes is a quote.
          argument += u'"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      }
      // Pushed even when empty, so a pair of quotes standing alone is an argument.
      arguments.push_back(argument);
    }
  }
  size_t units = 0;
  for (const std::u16string& argument : arguments) units += argument.size() + 1;
  // One pointer more for the closing null. For ab and c with 8-byte pointers that is 24 bytes,
  // then 5 units of text, 34 bytes in all.
  size_t pointers = (arguments.size() + 1) * sizeof(LPWSTR);
  char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, pointers + units * sizeof(WCHAR)));
  if (block == nullptr) return nullptr;
  LPWSTR* list = reinterpret_cast<LPWSTR*>(block);
  WCHAR* text = reinterpret_cast<WCHAR*>(block + pointers);
  for (size_t i = 0; i < arguments.size(); ++i) {
    list[i] = text;
    // copy writes no terminator, so it is added after the text.
    arguments[i].copy(text, arguments[i].size());
    text += arguments[i].size();
    *text++ = 0;
  }
  list[arguments.size()] = nullptr;
  *count = static_cast<int>(arguments.size());
  return list;
}
