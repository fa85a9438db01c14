// DES (FIPS PUB 46-3) in electronic code book mode, with the configuration file's byte order
// inside each half of the block.
#include "app/cipher.h"

namespace {

// In the permutation tables the position is the output bit and the entry is the input bit it comes
// from, both counted from 1 at the most significant end. The first entry here moves input bit 58
// to output bit 1. A changed entry would make files already saved unreadable.
const uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Undoes the initial permutation: that one puts input bit 1 at position 40, and the first entry
// here fetches bit 40 back to position 1.
const uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                  26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                  3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Takes 56 of the key's 64 bits; the lowest bit of each key byte (8, 16 and so on to 64) does not
// occur, so it has no effect. The first 28 entries make the half c in keySchedule, the rest d.
const uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries draw only on bits 1 to 28, the half c, and the last 24 only on bits 29 to
// 56, the half d.
const uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, the width of a half, so after the sixteenth round both halves are back
// where they began.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit i (from 1, most significant first) is input bit table[i] of an input of
// inBits bits.
uint64_t permute(uint64_t input, int inBits, const uint8_t* table, int outBits) {
  uint64_t output = 0;
  // Each pass appends one bit at the low end, so the first table entry ends up as the most
  // significant. For a 64-bit input, entry 58 reads the bit at shift 64 - 58 = 6.
  for (int i = 0; i < outBits; ++i) output = (output << 1) | ((input >> (inBits - table[i])) & 1);
  return output;
}

// Its own inverse: 0x11223344 becomes 0x44332211 and back again, so cipherBlock uses it on the way
// in and on the way out.
uint32_t reverseBytes(uint32_t half) {
  return (half >> 24) | ((half >> 8) & 0x0000FF00u) | ((half << 8) & 0x00FF0000u) | (half << 24);
}

// By 1 to 31 bits.
uint32_t rotateLeft(uint32_t half, int bits) { return (half << bits) | (half >> (32 - bits)); }

// The bit permutations as tables, made once from the published ones: a permutation is the OR
// of what each input byte contributes, and a round's S-box with the permutation after it is
// one look-up of its six bits.
template <int kInBits>
struct zBytePermutation {
  // kInBits must be a multiple of 8: 64 gives 8 tables, 56 gives 7.
  static const int kBytes = kInBits / 8;
  zBytePermutation(const uint8_t* table, int outBits) {
    // Permutes each byte value alone in its place, with all other bits 0. Byte 0 is the most
    // significant: for 64 bits it is shifted by 56, and byte 7 by 0.
    for (int at = 0; at < kBytes; ++at)
      for (int value = 0; value < 256; ++value)
        mBits[at][value] = permute(static_cast<uint64_t>(value) << (kInBits - 8 - 8 * at), kInBits, table, outBits);
  }
  uint64_t operator()(uint64_t input) const {
    uint64_t output = 0;
    // The shift must match the constructor's byte order. As a permutation only moves bits, the
    // parts never overlap and OR puts them together.
    for (int at = 0; at < kBytes; ++at) output |= mBits[at][(input >> (8 * (kBytes - 1 - at))) & 0xFF];
    return output;
  }
  uint64_t mBits[kBytes][256];
};

struct zCipherTables {
  zCipherTables()
      : initial(kInitialPermutation, 64),
        final(kFinalPermutation, 64),
        choice1(kPermutedChoice1, 56),
        choice2(kPermutedChoice2, 48) {
    for (int box = 0; box < 8; ++box)
      for (unsigned six = 0; six < 64; ++six) {
        // The outer two of the six bits choose the row, the middle four the column. For 38
        // (100110) the row is 2 and the column 3, so the entry is number 2 * 16 + 3 = 35, which in
        // the first box is 8.
        unsigned row = ((six >> 4) & 2) | (six & 1);
        unsigned column = (six >> 1) & 0xF;
        // Places the box's four bits where the permutation expects them: box 0 in the top four
        // bits (shift 28), box 7 in the lowest (shift 0).
        uint32_t substituted = static_cast<uint32_t>(kSBoxes[box][row * 16 + column]) << (28 - 4 * box);
        boxes[box][six] = static_cast<uint32_t>(permute(substituted, 32, kPermutation, 32));
      }
  }
  zBytePermutation<64> initial, final, choice1;
  zBytePermutation<56> choice2;
  uint32_t boxes[8][64];
};

// The tables are built on the first call, and later calls get the same object. The language makes
// this initialization happen once even with several threads.
const zCipherTables& tables() {
  static const zCipherTables made;
  return made;
}

// The sixteen round keys of one key, each as the eight 6-bit groups its S-boxes take.
struct zKeySchedule {
  uint8_t groups[16][8];
};

zKeySchedule keySchedule(const zCipherTables& t, const uint8_t key[8]) {
  zKeySchedule schedule;
  uint64_t k = 0;
  // The first key byte becomes the most significant, the order in which the tables number the
  // bits.
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  uint64_t cd = t.choice1(k);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFFu;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFFu;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // A rotation within 28 bits: the top bit comes back at the bottom, and the mask drops the
      // copy shifted out above. Without the mask, stray bits would get into the joined value
      // below.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
    }
    uint64_t subkey = t.choice2((static_cast<uint64_t>(c) << 28) | d);
    // Cuts the 48 bits into eight groups from the top: box 0 takes shift 42, box 7 shift 0.
    for (int box = 0; box < 8; ++box)
      schedule.groups[round][box] = static_cast<uint8_t>(subkey >> (42 - 6 * box)) & 0x3F;
  }
  return schedule;
}

// The expansion gives S-box `box` the half's bits 4 box .. 4 box + 5 (from 1, most
// significant first; bit 0 is bit 32, bit 33 is bit 1): the low six of the half rotated
// left by 4 box + 5.
uint32_t feistel(const zCipherTables& t, uint32_t half, const uint8_t groups[8]) {
  // Expansion, key mixing, substitution and permutation in one look-up per box. Each box's result
  // holds only its own four output bits, so OR joins them. The remainder by 32 matters for box 7,
  // where 4 * 7 + 5 = 33 becomes 1; rotateLeft must not be given 0 or 32 and more.
  uint32_t output = 0;
  for (int box = 0; box < 8; ++box) output |= t.boxes[box][(rotateLeft(half, (4 * box + 5) % 32) & 0x3F) ^ groups[box]];
  return output;
}

// One routine serves both directions. Deciphering takes the round keys from last to first, and
// with the exchange of the halves at the end the same sixteen rounds undo themselves.
void cipherBlock(const zCipherTables& t, const zKeySchedule& schedule, uint8_t block[8], bool decipher,
                 bool reversedHalves) {
  uint64_t data = 0;
  for (int i = 0; i < 8; ++i) data = (data << 8) | block[i];
  data = t.initial(data);
  uint32_t left = static_cast<uint32_t>(data >> 32);
  uint32_t right = static_cast<uint32_t>(data);
  // The bytes are turned after the initial permutation and turned back before the final one. Both
  // steps must depend on the same flag, or a block would not decipher to what it was.
  if (reversedHalves) {
    left = reverseBytes(left);
    right = reverseBytes(right);
  }
  for (int round = 0; round < 16; ++round) {
    // The new right half needs the old left one, so it is worked out before left is overwritten.
    uint32_t next = left ^ feistel(t, right, schedule.groups[decipher ? 15 - round : round]);
    left = right;
    right = next;
  }
  // The final exchange of the halves.
  uint32_t first = right;
  uint32_t second = left;
  if (reversedHalves) {
    first = reverseBytes(first);
    second = reverseBytes(second);
  }
  data = t.final((static_cast<uint64_t>(first) << 32) | second);
  // Written from the last byte to the first, taking the low byte each time, which matches the
  // order the block was read in.
  for (int i = 7; i >= 0; --i) {
    block[i] = static_cast<uint8_t>(data);
    data >>= 8;
  }
}

// The file's variant over each whole block, the key schedule made once for them all.
void cipherBuffer(const uint8_t key[8], uint8_t* data, size_t length, bool decipher) {
  const zCipherTables& t = tables();
  zKeySchedule schedule = keySchedule(t, key);
  // Stops before a block that would run past the end: with a length of 20 the blocks at 0 and 8
  // are done and bytes 16 to 19 stay as they are. settingsFile therefore pads its text with zeros
  // to a multiple of 8.
  for (size_t at = 0; at + 8 <= length; at += 8) cipherBlock(t, schedule, data + at, decipher, true);
}

}  // namespace

// Makes the key schedule anew on each call; for many blocks under one key, cipherBuffer makes it
// once.
void desBlock(const uint8_t key[8], uint8_t block[8], bool decipher, bool reversedHalves) {
  const zCipherTables& t = tables();
  cipherBlock(t, keySchedule(t, key), block, decipher, reversedHalves);
}

// Works with reversed halves, so its output is not that of standard DES, and only decryptBuffer or
// desBlock with reversedHalves true can undo it.
void encryptBuffer(const uint8_t key[8], uint8_t* data, size_t length) { cipherBuffer(key, data, length, false); }

// Reports no failure: a wrong key or damaged data yields other bytes, and the caller has to judge
// the result, as readSettings does by its lines.
void decryptBuffer(const uint8_t key[8], uint8_t* data, size_t length) { cipherBuffer(key, data, length, true); }
