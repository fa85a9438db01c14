// A fresh temporary directory made the current one for the life of the object, since the
// program names all its files relative to the current directory.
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
};

bool fileExists(const std::string& name);
std::string readFile(const std::string& name);
void writeFile(const std::string& name, const std::string& bytes);
