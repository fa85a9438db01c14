// The directory of one fuzz input: current while the input runs and empty when it starts.
// One temporary directory serves every input of the process, emptied after each, which
// costs less than making and removing a directory per input. The stand-in's notes of the
// files flushed there and of the names replaced by unflushed files are forgotten with them,
// so that an input leaves the heap as it found it and libFuzzer's leak check runs only
// after an input that leaked.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "standin/file_recorder.h"
#include "tests/support/temp_dir.h"

class zInputDirectory {
 public:
  zInputDirectory() : mPrevious(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
  ~zInputDirectory() {
    // Back to the fuzzer's own directory first, so that its relative paths keep their meaning.
    std::filesystem::current_path(mPrevious);
    std::error_code ignored;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path(), ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    standin::forgetFlushedFiles();
    standin::unflushedReplacements().clear();
  }
  zInputDirectory(const zInputDirectory&) = delete;
  zInputDirectory& operator=(const zInputDirectory&) = delete;

  const std::string& path() const {
    // Made at the first input, removed as the process ends.
    static zTempDirectory directory;
    return directory.mPath;
  }

 private:
  std::filesystem::path mPrevious;
};
