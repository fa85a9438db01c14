// The mail program: the mailbox's own choice, the registered client, or the shell's "mailto:".
#include "app/mail_program.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// A scheme (letters, digits, "+", "-", ".") and a colon before any blank or backslash: a URL
// for the shell; "C:\..." is a path, not a URL of scheme "c".
bool isUrl(const char* text) {
  size_t i = 0;
  while (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.') ++i;
  return i >= 2 && text[i] == ':';
}

bool openUrl(HWND owner, const char* url) {
  HINSTANCE result = ShellExecuteA(owner, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool startCommandLine(const char* commandLine) {
  // CreateProcessA may write into the line it is given.
  std::string line = commandLine;
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The default value of a key under HKEY_LOCAL_MACHINE, with its environment variables
// expanded where it is stored as REG_EXPAND_SZ; empty when there is none.
std::string machineDefaultValue(const std::string& keyName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[2048] = "";
  DWORD type = 0, size = sizeof value - 1;
  LONG read = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
  value[size < sizeof value ? size : sizeof value - 1] = '\0';
  if (type == REG_SZ) return value;
  char expanded[2048] = "";
  DWORD length = ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
  return length > 0 && length <= sizeof expanded ? expanded : "";
}

}  // namespace

bool openMailProgram(HWND owner, const char* openWith) {
  if (openWith != nullptr && openWith[0] != '\0')
    return isUrl(openWith) ? openUrl(owner, openWith) : startCommandLine(openWith);
  const std::string clients = "Software\\Clients\\Mail";
  std::string client = machineDefaultValue(clients);
  if (!client.empty()) {
    std::string command = machineDefaultValue(clients + "\\" + client + "\\shell\\open\\command");
    if (!command.empty() && startCommandLine(command.c_str())) return true;
  }
  return openUrl(owner, "mailto:");
}
