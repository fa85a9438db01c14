// The East Asian charsets Wine has no code page for, read here over the ones it has: EUC-JP
// and ISO-2022-JP as 20932 (EUC-JP with JIS X 0212 written as Windows writes it) once their
// escape sequences are taken out, and GB18030 as GBK
// (936) for its one- and two-byte codes (and the two that GBK lacks), with its four-byte codes
// by the standard's ranges: the BMP by its table, the supplementary planes linearly from
// 0x90308130. The few two-byte codes that GB18030-2005 moved out of the private use area
// read as GBK has them.
#include "core/charsets.h"

namespace {

// Bytes gathered for one conversion by the system, given only whole characters.
struct zRun {
  explicit zRun(UINT codePage) : mCodePage(codePage) {}
  bool room(int32_t n) const { return mLength + n <= static_cast<int32_t>(sizeof mBytes); }
  void add(uint8_t byte) { mBytes[mLength++] = static_cast<char>(byte); }
  // Only the last flush ends the text: a run before it is never cut off.
  bool flush(zWideText* text, zCharsetRead read, bool last = false) {
    if (read == zCharsetRead::Truncated && !last) read = zCharsetRead::Lenient;
    bool whole = appendCharsetText(text, mCodePage, mBytes, mLength, read);
    mLength = 0;
    return whole;
  }

  UINT mCodePage;
  char mBytes[512];
  int32_t mLength = 0;
};

// A byte sequence the charset does not have: refused when strict, else the replacement.
bool unreadable(zWideText* text, zRun* run, zCharsetRead read) {
  if (read == zCharsetRead::Strict) return false;
  if (!run->flush(text, read)) return false;
  text->put(REPLACEMENT_CHARACTER);
  return true;
}

// GB18030's four-byte codes for the Basic Multilingual Plane: each range starts at a linear
// index (((b1 - 0x81) * 10 + b2 - 0x30) * 126 + b3 - 0x81) * 10 + b4 - 0x30 and a code point
// and runs on one by one to the next range. The indexes 0..39419 (0x81308130..0x8431A439)
// cover every BMP code point that has no one- or two-byte code.
struct zGbRange {
  uint16_t index;
  uint16_t codePoint;
};
const zGbRange kGbRanges[] = {
    {0, 0x0080}, {36, 0x00A5}, {38, 0x00A9}, {45, 0x00B2}, {50, 0x00B8}, {81, 0x00D8},
    {89, 0x00E2}, {95, 0x00EB}, {96, 0x00EE}, {100, 0x00F4}, {103, 0x00F8}, {104, 0x00FB},
    {105, 0x00FD}, {109, 0x0102}, {126, 0x0114}, {133, 0x011C}, {148, 0x012C}, {172, 0x0145},
    {175, 0x0149}, {179, 0x014E}, {208, 0x016C}, {306, 0x01CF}, {307, 0x01D1}, {308, 0x01D3},
    {309, 0x01D5}, {310, 0x01D7}, {311, 0x01D9}, {312, 0x01DB}, {313, 0x01DD}, {341, 0x01FA},
    {428, 0x0252}, {443, 0x0262}, {544, 0x02C8}, {545, 0x02CC}, {558, 0x02DA}, {741, 0x03A2},
    {742, 0x03AA}, {749, 0x03C2}, {750, 0x03CA}, {805, 0x0402}, {819, 0x0450}, {820, 0x0452},
    {7922, 0x2011}, {7924, 0x2017}, {7925, 0x201A}, {7927, 0x201E}, {7934, 0x2027}, {7943, 0x2031},
    {7944, 0x2034}, {7945, 0x2036}, {7950, 0x203C}, {8062, 0x20AD}, {8148, 0x2104}, {8149, 0x2106},
    {8152, 0x210A}, {8164, 0x2117}, {8174, 0x2122}, {8236, 0x216C}, {8240, 0x217A}, {8262, 0x2194},
    {8264, 0x219A}, {8374, 0x2209}, {8380, 0x2210}, {8381, 0x2212}, {8384, 0x2216}, {8388, 0x221B},
    {8390, 0x2221}, {8392, 0x2224}, {8393, 0x2226}, {8394, 0x222C}, {8396, 0x222F}, {8401, 0x2238},
    {8406, 0x223E}, {8416, 0x2249}, {8419, 0x224D}, {8424, 0x2253}, {8437, 0x2262}, {8439, 0x2268},
    {8445, 0x2270}, {8482, 0x2296}, {8485, 0x229A}, {8496, 0x22A6}, {8521, 0x22C0}, {8603, 0x2313},
    {8936, 0x246A}, {8946, 0x249C}, {9046, 0x254C}, {9050, 0x2574}, {9063, 0x2590}, {9066, 0x2596},
    {9076, 0x25A2}, {9092, 0x25B4}, {9100, 0x25BE}, {9108, 0x25C8}, {9111, 0x25CC}, {9113, 0x25D0},
    {9131, 0x25E6}, {9162, 0x2607}, {9164, 0x260A}, {9218, 0x2641}, {9219, 0x2643}, {11329, 0x2E82},
    {11331, 0x2E85}, {11334, 0x2E89}, {11336, 0x2E8D}, {11346, 0x2E98}, {11361, 0x2EA8}, {11363, 0x2EAB},
    {11366, 0x2EAF}, {11370, 0x2EB4}, {11372, 0x2EB8}, {11375, 0x2EBC}, {11389, 0x2ECB}, {11682, 0x2FFC},
    {11686, 0x3004}, {11687, 0x3018}, {11692, 0x301F}, {11694, 0x302A}, {11714, 0x303F}, {11716, 0x3094},
    {11723, 0x309F}, {11725, 0x30F7}, {11730, 0x30FF}, {11736, 0x312A}, {11982, 0x322A}, {11989, 0x3232},
    {12102, 0x32A4}, {12336, 0x3390}, {12348, 0x339F}, {12350, 0x33A2}, {12384, 0x33C5}, {12393, 0x33CF},
    {12395, 0x33D3}, {12397, 0x33D6}, {12510, 0x3448}, {12553, 0x3474}, {12851, 0x359F}, {12962, 0x360F},
    {12973, 0x361B}, {13738, 0x3919}, {13823, 0x396F}, {13919, 0x39D1}, {13933, 0x39E0}, {14080, 0x3A74},
    {14298, 0x3B4F}, {14585, 0x3C6F}, {14698, 0x3CE1}, {15583, 0x4057}, {15847, 0x4160}, {16318, 0x4338},
    {16434, 0x43AD}, {16438, 0x43B2}, {16481, 0x43DE}, {16729, 0x44D7}, {17102, 0x464D}, {17122, 0x4662},
    {17315, 0x4724}, {17320, 0x472A}, {17402, 0x477D}, {17418, 0x478E}, {17859, 0x4948}, {17909, 0x497B},
    {17911, 0x497E}, {17915, 0x4984}, {17916, 0x4987}, {17936, 0x499C}, {17939, 0x49A0}, {17961, 0x49B8},
    {18664, 0x4C78}, {18703, 0x4CA4}, {18814, 0x4D1A}, {18962, 0x4DAF}, {19043, 0x9FA6}, {33469, 0xE76C},
    {33470, 0xE7C8}, {33471, 0xE7E7}, {33484, 0xE815}, {33485, 0xE819}, {33490, 0xE81F}, {33497, 0xE827},
    {33501, 0xE82D}, {33505, 0xE833}, {33513, 0xE83C}, {33520, 0xE844}, {33536, 0xE856}, {33550, 0xE865},
    {37845, 0xF92D}, {37921, 0xF97A}, {37948, 0xF996}, {38029, 0xF9E8}, {38038, 0xF9F2}, {38064, 0xFA10},
    {38065, 0xFA12}, {38066, 0xFA15}, {38069, 0xFA19}, {38075, 0xFA22}, {38076, 0xFA25}, {38078, 0xFA2A},
    {39108, 0xFE32}, {39109, 0xFE45}, {39113, 0xFE53}, {39114, 0xFE58}, {39115, 0xFE67}, {39116, 0xFE6C},
    {39265, 0xFF5F}, {39394, 0xFFE6},
};
const uint32_t kGbBmpIndexEnd = 39420;
// 0x90308130: U+10000; the supplementary planes run on linearly to U+10FFFF.
const uint32_t kGbSupplementaryIndex = ((0x90 - 0x81) * 10 * 126 * 10);

uint32_t gbFourByteCodePoint(uint32_t index) {
  if (index < kGbBmpIndexEnd) {
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(sizeof kGbRanges / sizeof kGbRanges[0]) - 1;
    while (low < high) {
      int32_t middle = (low + high + 1) / 2;
      if (kGbRanges[middle].index <= index) low = middle; else high = middle - 1;
    }
    return kGbRanges[low].codePoint + (index - kGbRanges[low].index);
  }
  if (index >= kGbSupplementaryIndex && index - kGbSupplementaryIndex <= 0x10FFFF - 0x10000)
    return 0x10000 + (index - kGbSupplementaryIndex);
  return 0;
}

bool between(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

}  // namespace

bool appendIso2022Jp(zWideText* text, const char* bytes, int32_t length, zCharsetRead read) {
  enum class zSet { Ascii, Roman, Kanji, Supplement, Katakana };
  zSet set = zSet::Ascii;
  zRun run(20932);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
  int32_t at = 0;
  while (at < length && !text->mFull) {
    if (!run.room(3) && !run.flush(text, read)) return false;
    uint8_t byte = in[at];
    if (byte == 0x1B) {
      int32_t left = length - at;
      int32_t size = 3;
      if (left >= 3 && in[at + 1] == '(' && (in[at + 2] == 'B' || in[at + 2] == 'J' || in[at + 2] == 'I')) {
        set = in[at + 2] == 'B' ? zSet::Ascii : in[at + 2] == 'J' ? zSet::Roman : zSet::Katakana;
      } else if (left >= 3 && in[at + 1] == '$' && (in[at + 2] == '@' || in[at + 2] == 'B')) {
        set = zSet::Kanji;
      } else if (left >= 4 && in[at + 1] == '$' && in[at + 2] == '(' && in[at + 3] == 'D') {
        set = zSet::Supplement;
        size = 4;
      } else {
        if (!unreadable(text, &run, read)) return false;
        size = 1;
      }
      at += size;
      continue;
    }
    if (byte >= 0x80) {
      if (!unreadable(text, &run, read)) return false;
      ++at;
      continue;
    }
    // A line ends in ASCII: a line break inside a two-byte set returns to it.
    if (byte == '\r' || byte == '\n') set = zSet::Ascii;
    if (byte <= 0x20 || set == zSet::Ascii) {
      run.add(byte);
      ++at;
    } else if (set == zSet::Roman) {
      if (byte == 0x5C || byte == 0x7E) {
        if (!run.flush(text, read)) return false;
        text->put(byte == 0x5C ? 0x00A5 : 0x203E);
      } else {
        run.add(byte);
      }
      ++at;
    } else if (set == zSet::Katakana) {
      if (between(byte, 0x21, 0x5F)) {
        run.add(0x8E);
        run.add(byte | 0x80);
      } else if (!unreadable(text, &run, read)) {
        return false;
      }
      ++at;
    } else if (at + 1 == length && read == zCharsetRead::Truncated) {
      ++at;
    } else if (at + 1 < length && between(byte, 0x21, 0x7E) && between(in[at + 1], 0x21, 0x7E)) {
      // 20932 writes JIS X 0212 with a 7-bit trail byte.
      run.add(byte | 0x80);
      run.add(set == zSet::Supplement ? in[at + 1] : in[at + 1] | 0x80);
      at += 2;
    } else {
      if (!unreadable(text, &run, read)) return false;
      ++at;
    }
  }
  return run.flush(text, read, true);
}

bool appendEucJp(zWideText* text, const char* bytes, int32_t length, zCharsetRead read) {
  zRun run(20932);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
  for (int32_t at = 0; at < length && !text->mFull; ++at) {
    if (!run.room(2) && !run.flush(text, read)) return false;
    // JIS X 0212: 0x8F and two 8-bit bytes in EUC-JP, the two with a 7-bit trail in 20932.
    if (in[at] == 0x8F && at + 2 < length && between(in[at + 1], 0xA1, 0xFE) && between(in[at + 2], 0xA1, 0xFE)) {
      run.add(in[at + 1]);
      run.add(in[at + 2] & 0x7F);
      at += 2;
      continue;
    }
    run.add(in[at]);
  }
  return run.flush(text, read, true);
}

bool appendGb18030(zWideText* text, const char* bytes, int32_t length, zCharsetRead read) {
  zRun run(936);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
  int32_t at = 0;
  while (at < length && !text->mFull) {
    if (!run.room(2) && !run.flush(text, read)) return false;
    uint8_t byte = in[at];
    if (byte < 0x80) {
      run.add(byte);
      ++at;
      continue;
    }
    uint8_t second = at + 1 < length ? in[at + 1] : 0;
    if (between(byte, 0x81, 0xFE) && (between(second, 0x40, 0x7E) || between(second, 0x80, 0xFE))) {
      // Two codes GB18030 gave characters that GBK lacks; the rest of GBK's range is GB18030's.
      uint32_t added = byte == 0xA2 && second == 0xE3 ? 0x20AC : byte == 0xA8 && second == 0xBF ? 0x01F9 : 0;
      if (added != 0) {
        if (!run.flush(text, read)) return false;
        text->put(added);
        at += 2;
        continue;
      }
      run.add(byte);
      run.add(second);
      at += 2;
      continue;
    }
    if (between(byte, 0x81, 0xFE) && between(second, 0x30, 0x39) && at + 3 < length &&
        between(in[at + 2], 0x81, 0xFE) && between(in[at + 3], 0x30, 0x39)) {
      uint32_t index = (((byte - 0x81u) * 10 + (second - 0x30u)) * 126 + (in[at + 2] - 0x81u)) * 10 +
                       (in[at + 3] - 0x30u);
      uint32_t codePoint = gbFourByteCodePoint(index);
      if (codePoint != 0) {
        if (!run.flush(text, read)) return false;
        text->put(codePoint);
        at += 4;
        continue;
      }
    }
    if (read == zCharsetRead::Truncated && length - at < 4 && between(byte, 0x81, 0xFE)) break;
    if (!unreadable(text, &run, read)) return false;
    ++at;
  }
  return run.flush(text, read, true);
}
