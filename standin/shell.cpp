// The shell's open, answered by the test's browser on a thread of its own.
#include <mutex>
#include <thread>

#include "platform/winapi.h"
#include "standin/recorder.h"

namespace {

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
    handler = gHandler;
  }
  if (handler) std::thread([handler, opened] { handler(opened); }).detach();
  return reinterpret_cast<HINSTANCE>(33);
}
