// The replaced allocation operators of the test program and their switches.
#include "tests/support/allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {
const char* gWatched = nullptr;
size_t gWatchedLength = 0;
size_t gFailFrom = 0;
size_t gAllocations = 0;

// Built on first use and never deleted, so a delete[] that runs during static destruction still
// finds a live string.
std::string& freed() {
  static std::string* bytes = new std::string;
  return *bytes;
}
}  // namespace

namespace allocwatch {

void watch(const char* block, size_t length) {
  gWatched = block;
  gWatchedLength = length;
  freed().clear();
}

const std::string& freedBytes() { return freed(); }

void failFrom(size_t size) { gFailFrom = size; }

size_t allocations() { return gAllocations; }

}  // namespace allocwatch

void* operator new[](size_t size) {
  ++gAllocations;
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  // Only this form obeys the limit: after failFrom(4096) a request for 4095 bytes goes to malloc
  // and one for 4096 returns null, though both are counted.
  if (gFailFrom != 0 && size >= gFailFrom) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete[](void* block) noexcept {
  if (block != nullptr && block == gWatched) {
    // The watch fires once, so a later block at the same address is not copied. The bytes must be
    // read before free, and gWatchedLength must not exceed the block's size.
    gWatched = nullptr;
    freed().assign(static_cast<const char*>(block), gWatchedLength);
  }
  std::free(block);
}

void operator delete[](void* block, size_t) noexcept { operator delete[](block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }

void* operator new(size_t size) {
  ++gAllocations;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
