// Temporary working directories and whole-file helpers for tests.
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

zTempDirectory::zTempDirectory() {
  mPrevious = fs::current_path().string();
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("tarnwell-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      mPath = candidate.string();
      break;
    }
  }
  fs::current_path(mPath);
}

zTempDirectory::~zTempDirectory() {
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
