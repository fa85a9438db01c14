// The charset labels of mail, and bytes read into UTF-16 through the system's code pages or,
// for the single-byte ones Windows lacks, through this file's tables.
#include "core/charsets.h"

#include <new>

namespace {

struct zCharsetLabel {
  const char* label;  // lower case, without '-', '_', '.', ':' and spaces
  UINT codePage;
};

// ISO-8859-1 is read as Windows-1252, as browsers do: mail so labelled often holds its
// quotes and dashes. ISO-8859-11 (TIS-620) is read as Windows-874, its superset.
const zCharsetLabel kLabels[] = {
    {"utf8", CP_UTF8}, {"unicode11utf8", CP_UTF8},
    {"usascii", CODE_PAGE_UNLABELLED}, {"ascii", CODE_PAGE_UNLABELLED},
    {"ansix341968", CODE_PAGE_UNLABELLED}, {"us", CODE_PAGE_UNLABELLED},
    {"iso88591", 1252}, {"latin1", 1252}, {"l1", 1252}, {"iso885911987", 1252},
    {"iso88592", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"iso88593", 28593}, {"latin3", 28593},
    {"iso88594", 28594}, {"latin4", 28594},
    {"iso88595", 28595}, {"cyrillic", 28595},
    {"iso88596", 28596}, {"arabic", 28596}, {"iso88596i", 28596},
    {"iso88597", 28597}, {"greek", 28597},
    {"iso88598", 28598}, {"hebrew", 28598}, {"iso88598i", 28598},
    {"iso88599", 28599}, {"latin5", 28599},
    {"iso885910", CODE_PAGE_ISO_8859_10}, {"latin6", CODE_PAGE_ISO_8859_10},
    {"iso885911", 874}, {"tis620", 874}, {"windows874", 874}, {"cp874", 874},
    {"iso885913", 28603}, {"latin7", 28603},
    {"iso885914", CODE_PAGE_ISO_8859_14}, {"latin8", CODE_PAGE_ISO_8859_14},
    {"iso885915", 28605}, {"latin9", 28605}, {"latin0", 28605},
    {"iso885916", CODE_PAGE_ISO_8859_16}, {"latin10", CODE_PAGE_ISO_8859_16},
    {"windows1250", 1250}, {"cp1250", 1250}, {"xcp1250", 1250},
    {"windows1251", 1251}, {"cp1251", 1251}, {"xcp1251", 1251},
    {"windows1252", 1252}, {"cp1252", 1252}, {"xcp1252", 1252},
    {"windows1253", 1253}, {"cp1253", 1253},
    {"windows1254", 1254}, {"cp1254", 1254},
    {"windows1255", 1255}, {"cp1255", 1255},
    {"windows1256", 1256}, {"cp1256", 1256},
    {"windows1257", 1257}, {"cp1257", 1257},
    {"windows1258", 1258}, {"cp1258", 1258},
    {"koi8r", 20866}, {"cskoi8r", 20866}, {"koi8", 20866},
    {"koi8u", 21866}, {"koi8ru", 21866},
    {"iso2022jp", CODE_PAGE_ISO_2022_JP}, {"csiso2022jp", CODE_PAGE_ISO_2022_JP},
    {"shiftjis", 932}, {"sjis", 932}, {"xsjis", 932}, {"mskanji", 932}, {"csshiftjis", 932},
    {"windows31j", 932}, {"cp932", 932},
    {"eucjp", CODE_PAGE_EUC_JP}, {"xeucjp", CODE_PAGE_EUC_JP}, {"cseucpkdfmtjapanese", CODE_PAGE_EUC_JP},
    {"gb2312", 936}, {"gbk", 936}, {"xgbk", 936}, {"cp936", 936}, {"ms936", 936},
    {"euccn", 936}, {"csgb2312", 936}, {"chinese", 936}, {"gb231280", 936},
    {"gb18030", CODE_PAGE_GB18030},
    {"big5", 950}, {"big5hkscs", 950}, {"csbig5", 950}, {"xxbig5", 950}, {"cp950", 950},
    {"euckr", 949}, {"cseuckr", 949}, {"ksc56011987", 949}, {"ksc5601", 949},
    {"windows949", 949}, {"cp949", 949}, {"uhc", 949}, {"korean", 949},
};

// The upper halves (0xA0..0xFF) of the ISO-8859 parts Windows has no code page for.
const uint16_t kIso8859_10[96] = {
    0x00A0, 0x0104, 0x0112, 0x0122, 0x012A, 0x0128, 0x0136, 0x00A7, 0x013B, 0x0110, 0x0160, 0x0166,
    0x017D, 0x00AD, 0x016A, 0x014A, 0x00B0, 0x0105, 0x0113, 0x0123, 0x012B, 0x0129, 0x0137, 0x00B7,
    0x013C, 0x0111, 0x0161, 0x0167, 0x017E, 0x2015, 0x016B, 0x014B, 0x0100, 0x00C1, 0x00C2, 0x00C3,
    0x00C4, 0x00C5, 0x00C6, 0x012E, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x0116, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x0145, 0x014C, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x0168, 0x00D8, 0x0172, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x0101, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x012F,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x0117, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x0146, 0x014D, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x0169, 0x00F8, 0x0173, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x0138,
};
const uint16_t kIso8859_14[96] = {
    0x00A0, 0x1E02, 0x1E03, 0x00A3, 0x010A, 0x010B, 0x1E0A, 0x00A7, 0x1E80, 0x00A9, 0x1E82, 0x1E0B,
    0x1EF2, 0x00AD, 0x00AE, 0x0178, 0x1E1E, 0x1E1F, 0x0120, 0x0121, 0x1E40, 0x1E41, 0x00B6, 0x1E56,
    0x1E81, 0x1E57, 0x1E83, 0x1E60, 0x1EF3, 0x1E84, 0x1E85, 0x1E61, 0x00C0, 0x00C1, 0x00C2, 0x00C3,
    0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0174, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x1E6A, 0x00D8, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x0176, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0175, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x1E6B, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x0177, 0x00FF,
};
const uint16_t kIso8859_16[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

const uint16_t* upperHalf(UINT codePage) {
  switch (codePage) {
    case CODE_PAGE_ISO_8859_10: return kIso8859_10;
    case CODE_PAGE_ISO_8859_14: return kIso8859_14;
    case CODE_PAGE_ISO_8859_16: return kIso8859_16;
    default: return nullptr;
  }
}

const int32_t kLabelMax = 40;

// One sequence of at most this many bytes is a character in every code page read here.
const int32_t kSequenceMax = 4;

// A strict conversion by the system, appended whole or not at all. Without memory for a text
// longer than the room left, the text is full there.
bool appendSystemStrict(zWideText* text, UINT codePage, const char* bytes, int32_t length) {
  int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
  if (needed <= 0) return false;
  if (text->fits(needed)) {
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, text->mpOut + text->mLength,
                        needed);
    text->mLength += needed;
    return true;
  }
  WCHAR* units = new (std::nothrow) WCHAR[static_cast<size_t>(needed)];
  if (units == nullptr) {
    text->mFull = true;
    return true;
  }
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, units, needed);
  text->putUnits(units, needed);
  delete[] units;
  return true;
}

// Lenient: each line that the system refuses is read a character at a time, the shortest
// sequence the code page has first; a byte that begins none becomes the replacement, but for
// the start of a character cut off at the very end of a truncated text, which goes.
void appendSystemLenient(zWideText* text, UINT codePage, const char* bytes, int32_t length,
                         bool truncated) {
  int32_t at = 0;
  while (at < length && !text->mFull) {
    int32_t lineEnd = at;
    while (lineEnd < length && bytes[lineEnd] != '\n') ++lineEnd;
    if (lineEnd < length) ++lineEnd;
    if (appendSystemStrict(text, codePage, bytes + at, lineEnd - at)) {
      at = lineEnd;
      continue;
    }
    while (at < lineEnd && !text->mFull) {
      int32_t n = 1;
      while (n <= kSequenceMax && at + n <= lineEnd && !appendSystemStrict(text, codePage, bytes + at, n))
        ++n;
      if (n <= kSequenceMax && at + n <= lineEnd) {
        at += n;
      } else if (truncated && lineEnd == length && length - at < kSequenceMax &&
                 static_cast<uint8_t>(bytes[at]) >= 0x80) {
        // A character cut off with the text (TOP's last line): what there is of it goes.
        at = length;
      } else {
        text->put(REPLACEMENT_CHARACTER);
        ++at;
      }
    }
  }
}

bool appendUpperHalf(zWideText* text, const uint16_t* table, const char* bytes, int32_t length,
                     zCharsetRead read) {
  for (int32_t i = 0; i < length; ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= 0x80 && byte < 0xA0 && read == zCharsetRead::Strict) return false;
  }
  for (int32_t i = 0; i < length && !text->mFull; ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    text->put(byte >= 0xA0 ? table[byte - 0xA0] : byte);
  }
  return true;
}

// Japanese mail has long written ISO-2022-JP unlabelled, even in headers: its escape to JIS X
// 0208 (ESC $ B or ESC $ @) is never text of another charset.
bool shiftsToJis(const char* bytes, int32_t length) {
  for (int32_t i = 0; i + 2 < length; ++i)
    if (bytes[i] == 0x1B && bytes[i + 1] == '$' && (bytes[i + 2] == 'B' || bytes[i + 2] == '@')) return true;
  return false;
}

}  // namespace

UINT charsetCodePage(const char* label, int32_t length) {
  char key[kLabelMax + 1];
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = label[i];
    if (c == '-' || c == '_' || c == '.' || c == ':' || c == ' ') continue;
    if (n == kLabelMax) return 0;
    key[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  key[n] = 0;
  for (const zCharsetLabel& entry : kLabels) {
    int32_t i = 0;
    while (key[i] != 0 && key[i] == entry.label[i]) ++i;
    if (key[i] == 0 && entry.label[i] == 0) return entry.codePage;
  }
  return 0;
}

bool appendCharsetText(zWideText* text, UINT codePage, const char* bytes, int32_t length,
                       zCharsetRead read) {
  bool own = codePage == CODE_PAGE_UNLABELLED || codePage == CODE_PAGE_ISO_2022_JP ||
             codePage == CODE_PAGE_EUC_JP || codePage == CODE_PAGE_GB18030 || upperHalf(codePage) != nullptr;
  if (!own && (codePage == 0 || !IsValidCodePage(codePage))) return false;
  if (length <= 0) return true;
  int32_t before = text->mLength;
  bool wasFull = text->mFull;
  bool whole = true;
  if (codePage == CODE_PAGE_UNLABELLED && shiftsToJis(bytes, length)) codePage = CODE_PAGE_ISO_2022_JP;
  if (codePage == CODE_PAGE_UNLABELLED) {
    // Never refused: every byte has a reading in Windows-1252.
    if (!appendSystemStrict(text, CP_UTF8, bytes, length)) appendSystemLenient(text, 1252, bytes, length, false);
  } else if (codePage == CODE_PAGE_ISO_2022_JP) {
    whole = appendIso2022Jp(text, bytes, length, read);
  } else if (codePage == CODE_PAGE_EUC_JP) {
    whole = appendEucJp(text, bytes, length, read);
  } else if (codePage == CODE_PAGE_GB18030) {
    whole = appendGb18030(text, bytes, length, read);
  } else if (const uint16_t* table = upperHalf(codePage)) {
    whole = appendUpperHalf(text, table, bytes, length, read);
  } else if (read == zCharsetRead::Strict) {
    whole = appendSystemStrict(text, codePage, bytes, length);
  } else {
    appendSystemLenient(text, codePage, bytes, length, read == zCharsetRead::Truncated);
  }
  if (!whole) {
    text->mLength = before;
    text->mFull = wasFull;
  }
  return whole;
}

void appendSystemText(zWideText* text, const char* bytes) {
  if (bytes == nullptr) return;
  int32_t length = 0;
  while (bytes[length] != '\0') ++length;
  appendCharsetText(text, GetACP(), bytes, length, zCharsetRead::Lenient);
}
