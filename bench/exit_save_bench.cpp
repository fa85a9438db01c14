// Figures for the program's save at exit: the wall and CPU time of writeConfig for settings
// of 1, 10 and 50 mailboxes, each with a cache of 1,000 ids, nothing changed since they were
// read (the usual exit), in a folder of the machine's temporary directory.
//   exit_save_bench [SAVES]   the median of SAVES saves (default 200) per size
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/boc.h"
#include "platform/globals.h"
#include "tests/support/temp_dir.h"

namespace {

double wallMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double cpuMilliseconds() { return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int saves = argc > 1 ? std::atoi(argv[1]) : 200;
  if (saves < 1) saves = 1;
  GLBEncryptConfig = 1;
  std::string cache;
  for (int id = 1; id <= 1000; ++id) cache += std::to_string(id) + " " + std::to_string(id * 7919) + "\r\n";
  cache += ".\r\n";
  std::printf("%-10s %18s %18s\n", "mailboxes", "wall ms (median)", "CPU ms (median)");
  for (int mailboxes : {1, 10, 50}) {
    zTempDirectory directory;
    std::string settings = "#\n";
    char name[32];
    for (int i = 1; i <= mailboxes; ++i) {
      settings += "Suser" + std::to_string(i) + ",pop.example,110,,0,00900,00000,16384,x," + std::to_string(i) + ",\n";
      std::snprintf(name, sizeof name, "uidl%04x.tw", i);
      writeFile(directory.mPath + "/" + name, cache);
    }
    writeFile(directory.mPath + "/Server.TW", settings);
    std::unique_ptr<zBOC> boc(new zBOC(nullptr, (directory.mPath + "/").c_str()));
    boc->mSavesOnExit = false;
    if (boc->writeConfig() != 1) return 1;  // the first save writes the file in the program's form
    std::vector<double> walls, cpus;
    for (int i = 0; i < saves; ++i) {
      double wall = wallMilliseconds(), cpu = cpuMilliseconds();
      if (boc->writeConfig() != 1) return 1;
      walls.push_back(wallMilliseconds() - wall);
      cpus.push_back(cpuMilliseconds() - cpu);
    }
    std::printf("%-10d %18.3f %18.3f\n", mailboxes, median(walls), median(cpus));
  }
  return 0;
}
