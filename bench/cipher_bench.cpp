// Figures for the configuration file's cipher: enciphering and deciphering a settings file
// of 1 KiB and one of 64 KiB, and single blocks each with its own key schedule (desBlock).
// Built on both builds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/cipher.h"

namespace {

double wallSeconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

const int kRounds = 5;
const uint8_t kKey[8] = {0x5A, 0x1E, 0x93, 0xC4, 0x27, 0x6B, 0xF0, 0x8D};

// The best of kRounds of `passes` passes over a buffer of `bytes`, each enciphering then
// deciphering it; the time per 8-byte block.
void buffers(size_t bytes, int passes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    double start = wallSeconds();
    for (int pass = 0; pass < passes; ++pass) {
      encryptBuffer(kKey, data.data(), data.size());
      decryptBuffer(kKey, data.data(), data.size());
    }
    double took = wallSeconds() - start;
    if (took < best) best = took;
  }
  double blocks = 2.0 * passes * static_cast<double>(bytes / 8);
  std::printf("buffers of %6zu bytes: %8.3f us per block, %7.2f MB/s (best of %d, first byte %02x)\n", bytes,
              best * 1e6 / blocks, 2.0 * passes * static_cast<double>(bytes) / best / 1e6, kRounds, data[0]);
}

void singleBlocks(int count) {
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    double start = wallSeconds();
    for (int i = 0; i < count; ++i) desBlock(kKey, block, (i & 1) != 0, true);
    double took = wallSeconds() - start;
    if (took < best) best = took;
  }
  std::printf("single blocks, schedule each: %8.3f us per block (best of %d, first byte %02x)\n",
              best * 1e6 / count, kRounds, block[0]);
}

}  // namespace

int main() {
  buffers(1024, 2000);
  buffers(64 * 1024, 30);
  singleBlocks(100000);
  return 0;
}
