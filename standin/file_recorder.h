// What the stand-in's file services show a test: the names that were replaced by a file
// whose contents had not been flushed to the disk (FlushFileBuffers) since it was last
// changed. After a power cut such a name could hold an empty or partial file.
#pragma once

#include <string>
#include <vector>

namespace standin {

std::vector<std::string>& unflushedReplacements();

// Forgets the files FlushFileBuffers noted, for a caller that has removed them all (a fuzz
// target after each input): otherwise every flushed file is remembered for the process's life.
void forgetFlushedFiles();

// Inside the stand-in: FlushFileBuffers notes what it wrote to the disk.
void noteFlushed(int descriptor);

}  // namespace standin
