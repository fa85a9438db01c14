// The array operators of the test program, replaced so that a test can see a block at the
// moment it is freed, or make large allocations fail, and the single-object ones, so that a
// test can count every allocation. Otherwise they are malloc and free.
#pragma once

#include <cstddef>
#include <string>

namespace allocwatch {

// The next time block is freed, its first length bytes are copied into freedBytes().
void watch(const char* block, size_t length);
const std::string& freedBytes();

// While set, array allocations of at least size bytes fail (0: none fail).
void failFrom(size_t size);

// Allocations made so far through any form of operator new.
size_t allocations();

}  // namespace allocwatch
