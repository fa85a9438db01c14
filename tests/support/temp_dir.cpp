// Temporary working directories and whole-file helpers for tests.
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/globals.h"

namespace fs = std::filesystem;

// Moves the process into a new randomly named directory and points GLBProgramDir at it; the
// destructor restores both and deletes the tree. Both settings are process-wide, so nested objects
// must end in reverse order.
zTempDirectory::zTempDirectory() {
  mPrevious = fs::current_path().string();
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("tarnwell-test-" + std::to_string(random()));
    // False means the name already exists, and another number is tried.
    if (fs::create_directory(candidate)) {
      mPath = candidate.string();
      break;
    }
  }
  fs::current_path(mPath);
  mPreviousProgramDir = GLBProgramDir;
  std::string dir = mPath;
  for (char& c : dir)
    if (c == '/') c = '\\';
  // "/tmp/tarnwell-test-7" is stored as "\tmp\tarnwell-test-7\", ready for a file name to be
  // appended.
  std::snprintf(GLBProgramDir, sizeof GLBProgramDir, "%s\\", dir.c_str());
}

zTempDirectory::~zTempDirectory() {
  std::snprintf(GLBProgramDir, sizeof GLBProgramDir, "%s", mPreviousProgramDir.c_str());
  // Left before the removal, because Windows does not delete a current directory.
  fs::current_path(mPrevious);
  std::error_code ignored;
  fs::remove_all(mPath, ignored);
}

bool fileExists(const std::string& name) { return fs::exists(name); }

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}
