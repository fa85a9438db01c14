// The configuration file's cipher against OpenSSL's standard DES. The variant equals
// T(DES(T(x))), where T = IP^-1 . (reverse the bytes of each half) . IP is a fixed bit
// permutation of the block; T is computed here from the published IP table.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/cipher.h"
#include "platform/globals.h"
#include "tests/support/hex_text.h"

namespace {

// Entry i names the input bit, counted from 1, that moves to output position i + 1: the leading 58
// takes bit 0x40 of byte 7 to the very front.
const int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                     62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                     57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                     61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

int bitOf(const uint8_t* block, int position) {  // position from 1, most significant first
  return (block[(position - 1) / 8] >> (7 - (position - 1) % 8)) & 1;
}

// Only turns bits on, and a zero value leaves the byte alone, so the target block must start
// zeroed.
void setBit(uint8_t* block, int position, int value) {
  if (value) block[(position - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((position - 1) % 8));
}

// T(x) = IP^-1(reverseHalves(IP(x))).
void transposeHalves(uint8_t block[8]) {
  uint8_t permuted[8] = {};
  for (int i = 0; i < 64; ++i) setBit(permuted, i + 1, bitOf(block, kIp[i]));
  uint8_t reversed[8] = {permuted[3], permuted[2], permuted[1], permuted[0],
                         permuted[7], permuted[6], permuted[5], permuted[4]};
  uint8_t back[8] = {};
  // The inverse uses the same table with source and target swapped: bit 1 goes back to position
  // 58. Since reversing the halves twice changes nothing, applying the whole function twice
  // restores the block.
  for (int i = 0; i < 64; ++i) setBit(back, kIp[i], bitOf(reversed, i + 1));
  for (int i = 0; i < 8; ++i) block[i] = back[i];
}

// Standard DES of the blocks, by OpenSSL.
std::string openSslDes(const uint8_t* key, const std::string& blocksHex) {
  // ECB without padding keeps blocks independent and the output as long as the input. xxd wraps
  // its hex output, so tr joins the lines before the length is compared.
  std::string command = "printf '" + blocksHex + "' | xxd -r -p | openssl enc -des-ecb -nopad -provider legacy "
                        "-provider default -K " + hexOf(key, 8) + " | xxd -p | tr -d '\\n'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(CipherAgainstOpenSsl, VariantIsStandardDesBetweenTwoTransposes) {
  std::mt19937 random(11);
  const int kBlocks = 32;
  uint8_t plain[kBlocks * 8];
  for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
  // The second key is the first eight bytes of the plain data; the cast gives both list elements
  // one type.
  for (const uint8_t* key : {GLBConfigKey, static_cast<const uint8_t*>(plain)}) {
    uint8_t transposed[kBlocks * 8];
    std::copy(plain, plain + sizeof plain, transposed);
    for (int b = 0; b < kBlocks; ++b) transposeHalves(transposed + 8 * b);
    std::string standard = openSslDes(key, hexOf(transposed, sizeof transposed));
    // 256 bytes must come back as 512 hex digits. Stopping here on a failed or empty run keeps the
    // copy below within expected.
    ASSERT_EQ(standard.size(), 2 * sizeof plain) << "openssl with its legacy provider is needed";
    uint8_t expected[kBlocks * 8];
    std::string standardBytes = bytesOfHex(standard);
    std::copy(standardBytes.begin(), standardBytes.end(), expected);
    for (int b = 0; b < kBlocks; ++b) transposeHalves(expected + 8 * b);

    uint8_t actual[kBlocks * 8];
    std::copy(plain, plain + sizeof plain, actual);
    // Enciphers in place, hence the copy: plain must stay unchanged for the next key.
    encryptBuffer(key, actual, sizeof actual);
    EXPECT_EQ(hexOf(actual, sizeof actual), hexOf(expected, sizeof expected));
  }
}
