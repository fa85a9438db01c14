// Figures for starting the Windows program: for each of several starts, the time from
// CreateProcess to its main window existing, and to its first wait for input, which comes
// only once the window's first paint is done (WaitForInputIdle); then Exit and the next.
//   startup_bench.exe PROGRAM [STARTS]   PROGRAM in a directory holding its settings
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "platform/window_class.h"

namespace {

double millisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench PROGRAM [STARTS]\n");
    return 2;
  }
  std::string program = argv[1];
  int starts = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string directory = program.substr(0, program.find_last_of("\\/"));
  std::vector<double> windowTimes, idleTimes;
  std::printf("%-6s %18s %26s\n", "start", "window exists", "first paint done (idle)");
  for (int run = 1; run <= starts; ++run) {
    std::string line = "\"" + program + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                        &process)) {
      std::printf("%-6d the program did not start (error %lu)\n", run, GetLastError());
      return 1;
    }
    CloseHandle(process.hThread);
    HWND window = nullptr;
    while (window == nullptr && millisecondsSince(start) < 20000) {
      window = FindWindowA(TOOLKIT_WINDOW_CLASS, nullptr);
      if (window == nullptr) Sleep(1);
    }
    double windowTime = millisecondsSince(start);
    DWORD idle = WaitForInputIdle(process.hProcess, 20000);
    double idleTime = millisecondsSince(start);
    if (window == nullptr || idle != 0) {
      std::printf("%-6d no window or no idle within 20 s\n", run);
      TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hProcess);
      return 1;
    }
    windowTimes.push_back(windowTime);
    idleTimes.push_back(idleTime);
    std::printf("%-6d %15.1f ms %23.1f ms\n", run, windowTime, idleTime);
    PostMessageA(window, WM_COMMAND, CMD_EXIT, 0);
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hProcess);
  }
  std::printf("%-6s %15.1f ms %23.1f ms\n", "median", median(windowTimes), median(idleTimes));
  return 0;
}
