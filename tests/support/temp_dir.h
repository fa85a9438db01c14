// A fresh temporary directory made the current one and the program directory for the life
// of the object: the program opens its files there, the tests by their relative names.
#pragma once

#include <string>

class zTempDirectory {
 public:
  zTempDirectory();
  ~zTempDirectory();
  zTempDirectory(const zTempDirectory&) = delete;
  zTempDirectory& operator=(const zTempDirectory&) = delete;

  std::string mPath;

 private:
  std::string mPrevious;
  std::string mPreviousProgramDir;
};

bool fileExists(const std::string& name);
std::string readFile(const std::string& name);
void writeFile(const std::string& name, const std::string& bytes);
