// The decoder of what the user reads: header fields and message previews as real mail has
// them, in every charset family, and the code-page conversion under it, with the same
// answers from Windows' MultiByteToWideChar and the stand-in's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/charsets.h"
#include "core/header_text.h"
#include "core/limits.h"
#include "core/mime_preview.h"
#include "platform/winapi.h"

namespace {

// Copies by the given length and not up to a terminating zero, so a NUL that a decoder let through
// shows up in the comparison instead of silently ending the text. Nothing beyond the reported
// length is read, and a length of zero gives an empty string.
std::u16string asText(const WCHAR* units, int32_t length) {
  std::u16string text;
  // The cast is there because WCHAR and char16_t can be distinct types. Units are copied as they
  // are, so a surrogate pair stays two units and half a pair is not hidden.
  for (int32_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(units[i]));
  return text;
}

// Printable for a failure message: U+XXXX for every unit outside ASCII.
std::string shown(const std::u16string& text) {
  std::string out;
  // The longest form written here is eight characters, as in <U+FFFD>, plus the terminating zero,
  // so 16 bytes leave room to spare.
  char hex[16];
  for (char16_t unit : text) {
    // Works on UTF-16 units and not on whole characters: U+1F600 prints as <U+D83D><U+DE00>, which
    // makes a pair cut in half visible. Line ends, tabs and DEL fall outside the range as well and
    // print as codes, so CR LF reads <U+000D><U+000A>.
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(unit));
      out += hex;
    }
  }
  return out;
}

// Runs one field value through decodeHeaderText in an area of its own and returns just the units
// it reported. The capacity counts WCHAR units and includes the terminating zero, so at most
// capacity - 1 units of text come back.
std::u16string header(const std::string& value, int32_t capacity = WORK_AREA_SIZE) {
  std::vector<WCHAR> out(static_cast<size_t>(capacity));
  // The size is passed along with the pointer, which lets values with a NUL inside, such as the
  // "NUL raw and encoded" case, reach the decoder whole.
  int32_t length = decodeHeaderText(value.data(), static_cast<int32_t>(value.size()), out.data(), capacity);
  return asText(out.data(), length);
}

// The counterpart of header() for a whole message: header lines, empty line and body go in as one
// block. The default area is eight times that of a header field, since a body runs longer;
// CutAtItsArea calls the decoder directly because it needs to see the units behind the area.
std::u16string preview(const std::string& message, int32_t capacity = 8 * WORK_AREA_SIZE) {
  std::vector<WCHAR> out(static_cast<size_t>(capacity));
  int32_t length = decodeMessagePreview(message.data(), static_cast<int32_t>(message.size()), out.data(), capacity);
  return asText(out.data(), length);
}

// One row of the two big tables: raw bytes in, expected UTF-16 out. Many rows give the byte count
// by hand, which has to equal the literal's length: a smaller count cuts the case short, a larger
// one reads past the literal. When editing such a row, count again; "=?UTF-8?Q?a=C2=85b?=" is 10 +
// 8 + 2 = 20.
struct zTextCase {
  const char* name;
  // A std::string and not a char pointer, because a row may hold a NUL. Literals are split after
  // hex escapes since an escape swallows every hex digit that follows: "\xc1" "c" is two bytes,
  // while "\xc1c" would be a single escape.
  std::string bytes;
  std::u16string text;
};

}  // namespace

// A field's value as servers send it, and the text the user reads.
TEST(HeaderText, RealWorldShapes) {
  // Adjacent words of one charset have their bytes joined before conversion: "ww==" is C3 and
  // "hA==" is 84, neither a character alone, together U+00C4. Words in different charsets are
  // converted apart, yet the blank between them still goes. A word that fails in any way, be it
  // label, encoding, escape or bytes the charset lacks, stays as it was written, and then the
  // blank next to it stays too. Bidi controls and NUL become U+FFFD whether they arrive raw or
  // encoded, while a tab becomes a blank.
  const zTextCase cases[] = {
    {"B, UTF-8", std::string("=?UTF-8?B?w4RwZmVsIHVuZCBCaXJuZW4=?=", 36), u"Äpfel und Birnen"},
    {"Q, ISO-8859-1 read as Windows-1252", std::string("=?iso-8859-1?Q?caf=E9_=93cr=E8me=94?=", 37), u"café \u201Ccrème\u201D"},
    {"text around a word", std::string("Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= from Bob", 40), u"Re: Grüße from Bob"},
    {"adjacent words joined", std::string("=?UTF-8?Q?Gr=C3=BC?= =?UTF-8?Q?=C3=9Fe?=", 40), u"Grüße"},
    {"folded words", std::string("=?UTF-8?B?w4Rw?=\x0d""\x0a""\x09""=?UTF-8?B?ZmVs?=", 35), u"Äpfel"},
    {"a character split between words", std::string("=?UTF-8?B?ww==?= =?UTF-8?B?hA==?=", 33), u"Ä"},
    {"adjacent words in two charsets", std::string("=?ISO-8859-2?Q?=A3=F3d=BC?=\x0d""\x0a"" =?KOI8-R?B?7c/Ty9fB?=", 51), u"ŁódźМосква"},
    {"folded plain text", std::string("a long\x0d""\x0a"" subject", 16), u"a long subject"},
    {"language tag", std::string("=?UTF-8*en?Q?Hello_World?=", 26), u"Hello World"},
    {"label in odd case", std::string("=?uTf-8?b?w4Q=?=", 16), u"Ä"},
    {"B in lower case, no padding", std::string("=?utf-8?b?w4Q?=", 15), u"Ä"},
    {"unknown charset stays raw", std::string("=?x-unknown?Q?abc?=", 19), u"=?x-unknown?Q?abc?="},
    {"bad base64 character stays raw", std::string("=?UTF-8?B?w4Q*?=", 16), u"=?UTF-8?B?w4Q*?="},
    {"padding inside stays raw", std::string("=?UTF-8?B?w4Q=w4Q=?=", 20), u"=?UTF-8?B?w4Q=w4Q=?="},
    {"bad Q escape stays raw", std::string("=?UTF-8?Q?a=G1?=", 16), u"=?UTF-8?Q?a=G1?="},
    {"missing ?= stays raw", std::string("=?UTF-8?Q?abc", 13), u"=?UTF-8?Q?abc"},
    {"missing encoding stays raw", std::string("=?UTF-8?abc?=", 13), u"=?UTF-8?abc?="},
    {"bytes the charset lacks stay raw", std::string("=?UTF-8?Q?a=FFb?=", 17), u"=?UTF-8?Q?a=FFb?="},
    {"a bad word beside a good one", std::string("=?UTF-8?B?!!?= =?utf-8?Q?ok?=", 29), u"=?UTF-8?B?!!?= ok"},
    {"blank inside a word stays raw", std::string("=?UTF-8?Q?a b?=", 15), u"=?UTF-8?Q?a b?="},
    {"raw UTF-8", std::string("\xd0""\x9f""\xd1""\x80""\xd0""\xb8""\xd0""\xb2""\xd0""\xb5""\xd1""\x82"", \xe4""\xb8""\x96""\xe7""\x95""\x8c"" \xf0""\x9f""\x98""\x80""", 25), u"Привет, 世界 \U0001F600"},
    {"unlabelled Latin-1", std::string("Caf\xe9"" cr\xe8""me", 10), u"Café crème"},
    {"unlabelled Windows-1252 quotes", std::string("\x93""quoted\x94"" \x80""", 10), u"\u201Cquoted\u201D €"},
    {"labelled US-ASCII with UTF-8 in it", std::string("=?us-ascii?Q?Gr=C3=BC=C3=9Fe?=", 30), u"Grüße"},
    {"bidi override encoded", std::string("=?UTF-8?Q?invoice=E2=80=AEfdp.exe?=", 35), u"invoice\uFFFDfdp.exe"},
    {"bidi isolates raw", std::string("a\xe2""\x81""\xa6""b\xe2""\x81""\xa9""c", 9), u"a\uFFFDb\uFFFDc"},
    {"NUL raw and encoded", std::string("a\x00""b =?UTF-8?Q?c=00d?=", 21), u"a\uFFFDb c\uFFFDd"},
    {"controls and tab", std::string("a\x09""b\x01""c\x7f""d", 7), u"a b\uFFFDc\uFFFDd"},
    {"C1 control encoded", std::string("=?UTF-8?Q?a=C2=85b?=", 20), u"a\uFFFDb"},
    {"leading and trailing blanks go", std::string("  subject  \x0d""\x0a""", 13), u"subject"},
    {"B, windows-1250", std::string("=?windows-1250?B?UPjtbGmaIJ5sdZ1vdehr/Q==?=", 43), u"Příliš žluťoučký"},
    {"Q, windows-1250", std::string("=?windows-1250?Q?P=F8=EDli=9A_=9Elu=9Dou=E8k=FD?=", 49), u"Příliš žluťoučký"},
    {"B, windows-1251", std::string("=?windows-1251?B?0frl+Pwg5uUg5fm4?=", 35), u"Съешь же ещё"},
    {"Q, windows-1251", std::string("=?windows-1251?Q?=D1=FA=E5=F8=FC_=E6=E5_=E5=F9=B8?=", 51), u"Съешь же ещё"},
    {"B, windows-1252", std::string("=?windows-1252?B?jHV2cmUggCCTeJQ=?=", 35), u"Œuvre € \u201Cx\u201D"},
    {"Q, windows-1252", std::string("=?windows-1252?Q?=8Cuvre_=80_=93x=94?=", 38), u"Œuvre € \u201Cx\u201D"},
    {"B, windows-1253", std::string("=?windows-1253?B?yuHr5+zd8eE=?=", 31), u"Καλημέρα"},
    {"Q, windows-1253", std::string("=?windows-1253?Q?=CA=E1=EB=E7=EC=DD=F1=E1?=", 43), u"Καλημέρα"},
    {"B, windows-1254", std::string("=?windows-1254?B?R/xuYXlk/W4g/g==?=", 35), u"Günaydın ş"},
    {"Q, windows-1254", std::string("=?windows-1254?Q?G=FCnayd=FDn_=FE?=", 35), u"Günaydın ş"},
    {"B, windows-1255", std::string("=?windows-1255?B?+ezl7SDy5ezt?=", 31), u"שלום עולם"},
    {"Q, windows-1255", std::string("=?windows-1255?Q?=F9=EC=E5=ED_=F2=E5=EC=ED?=", 44), u"שלום עולם"},
    {"B, windows-1256", std::string("=?windows-1256?B?49HNyMcgyMfh2sfh4w==?=", 39), u"مرحبا بالعالم"},
    {"Q, windows-1256", std::string("=?windows-1256?Q?=E3=D1=CD=C8=C7_=C8=C7=E1=DA=C7=E1=E3?=", 56), u"مرحبا بالعالم"},
    {"B, windows-1257", std::string("=?windows-1257?B?TGFicu50IO3n7Wlz?=", 35), u"Labrīt ķēķis"},
    {"Q, windows-1257", std::string("=?windows-1257?Q?Labr=EEt_=ED=E7=EDis?=", 39), u"Labrīt ķēķis"},
    {"B, windows-1258", std::string("=?windows-1258?B?WGluIGNoYW8g/g==?=", 35), u"Xin chao ₫"},
    {"Q, windows-1258", std::string("=?windows-1258?Q?Xin_chao_=FE?=", 31), u"Xin chao ₫"},
    {"B, iso-8859-2", std::string("=?iso-8859-2?B?WmG/87PmIGfqtmyx?=", 33), u"Zażółć gęślą"},
    {"Q, iso-8859-2", std::string("=?iso-8859-2?Q?Za=BF=F3=B3=E6_g=EA=B6l=B1?=", 43), u"Zażółć gęślą"},
    {"B, ISO-8859-3", std::string("=?ISO-8859-3?B?ofW/?=", 21), u"Ħġż"},
    {"Q, ISO-8859-3", std::string("=?ISO-8859-3?Q?=A1=F5=BF?=", 26), u"Ħġż"},
    {"B, iso-8859-4", std::string("=?iso-8859-4?B?0++28Q==?=", 25), u"Ķīļņ"},
    {"Q, iso-8859-4", std::string("=?iso-8859-4?Q?=D3=EF=B6=F1?=", 29), u"Ķīļņ"},
    {"B, iso-8859-5", std::string("=?iso-8859-5?B?v+DY0tXi?=", 25), u"Привет"},
    {"Q, iso-8859-5", std::string("=?iso-8859-5?Q?=BF=E0=D8=D2=D5=E2?=", 35), u"Привет"},
    {"B, iso-8859-6", std::string("=?iso-8859-6?B?5dHNyMc=?=", 25), u"مرحبا"},
    {"Q, iso-8859-6", std::string("=?iso-8859-6?Q?=E5=D1=CD=C8=C7?=", 32), u"مرحبا"},
    {"B, iso-8859-7", std::string("=?iso-8859-7?B?w+Xp3CDz7/U=?=", 29), u"Γειά σου"},
    {"Q, iso-8859-7", std::string("=?iso-8859-7?Q?=C3=E5=E9=DC_=F3=EF=F5?=", 39), u"Γειά σου"},
    {"B, iso-8859-8", std::string("=?iso-8859-8?B?+ezl7Q==?=", 25), u"שלום"},
    {"Q, iso-8859-8", std::string("=?iso-8859-8?Q?=F9=EC=E5=ED?=", 29), u"שלום"},
    {"B, iso-8859-9", std::string("=?iso-8859-9?B?3XlpIGf8bmxlcg==?=", 33), u"İyi günler"},
    {"Q, iso-8859-9", std::string("=?iso-8859-9?Q?=DDyi_g=FCnler?=", 31), u"İyi günler"},
    {"B, iso-8859-10", std::string("=?iso-8859-10?B?wKKjpKWm?=", 26), u"ĀĒĢĪĨĶ"},
    {"Q, iso-8859-10", std::string("=?iso-8859-10?Q?=C0=A2=A3=A4=A5=A6?=", 36), u"ĀĒĢĪĨĶ"},
    {"B, iso-8859-11", std::string("=?iso-8859-11?B?ysfRyrTV?=", 26), u"สวัสดี"},
    {"Q, iso-8859-11", std::string("=?iso-8859-11?Q?=CA=C7=D1=CA=B4=D5?=", 36), u"สวัสดี"},
    {"B, iso-8859-13", std::string("=?iso-8859-13?B?wOjm6+E=?=", 26), u"Ąčęėį"},
    {"Q, iso-8859-13", std::string("=?iso-8859-13?Q?=C0=E8=E6=EB=E1?=", 33), u"Ąčęėį"},
    {"B, iso-8859-14", std::string("=?iso-8859-14?B?oaIgqCD+?=", 26), u"Ḃḃ Ẁ ŷ"},
    {"Q, iso-8859-14", std::string("=?iso-8859-14?Q?=A1=A2_=A8_=FE?=", 32), u"Ḃḃ Ẁ ŷ"},
    {"B, iso-8859-15", std::string("=?iso-8859-15?B?pCC8IL4=?=", 26), u"€ Œ Ÿ"},
    {"Q, iso-8859-15", std::string("=?iso-8859-15?Q?=A4_=BC_=BE?=", 29), u"€ Œ Ÿ"},
    {"B, iso-8859-16", std::string("=?iso-8859-16?B?qiC6IN4g/iCk?=", 30), u"Ș ș Ț ț €"},
    {"Q, iso-8859-16", std::string("=?iso-8859-16?Q?=AA_=BA_=DE_=FE_=A4?=", 37), u"Ș ș Ț ț €"},
    {"B, koi8-r", std::string("=?koi8-r?B?89/F29gg1sUgxd2j?=", 29), u"Съешь же ещё"},
    {"Q, koi8-r", std::string("=?koi8-r?Q?=F3=DF=C5=DB=D8_=D6=C5_=C5=DD=A3?=", 45), u"Съешь же ещё"},
    {"B, koi8-u", std::string("=?koi8-u?B?vcHOz8sgpiCn1sHL?=", 29), u"Ґанок і їжак"},
    {"Q, koi8-u", std::string("=?koi8-u?Q?=BD=C1=CE=CF=CB_=A6_=A7=D6=C1=CB?=", 45), u"Ґанок і їжак"},
    {"B, shift_jis", std::string("=?shift_jis?B?k/qWe4zqgsyDgYFbg4s=?=", 36), u"日本語のメール"},
    {"Q, shift_jis", std::string("=?shift_jis?Q?=93=FA=96{=8C=EA=82=CC=83=81=81[=83=8B?=", 54), u"日本語のメール"},
    {"B, euc-jp", std::string("=?euc-jp?B?xvzL3LjspM6l4aG8pes=?=", 33), u"日本語のメール"},
    {"Q, euc-jp", std::string("=?euc-jp?Q?=C6=FC=CB=DC=B8=EC=A4=CE=A5=E1=A1=BC=A5=EB?=", 55), u"日本語のメール"},
    {"B, iso-2022-jp", std::string("=?iso-2022-jp?B?GyRCRnxLXDhsJE4lYSE8JWsbKEI=?=", 46), u"日本語のメール"},
    {"Q, iso-2022-jp", std::string("=?iso-2022-jp?Q?=1B$BF|K\\8l$N%a!<%k=1B(B?=", 42), u"日本語のメール"},
    {"B, gb2312", std::string("=?gb2312?B?xOO6w6OsysC95w==?=", 29), u"你好，世界"},
    {"Q, gb2312", std::string("=?gb2312?Q?=C4=E3=BA=C3=A3=AC=CA=C0=BD=E7?=", 43), u"你好，世界"},
    {"B, gbk", std::string("=?gbk?B?xOO6w6OsysC95yDpRg==?=", 30), u"你好，世界 镕"},
    {"Q, gbk", std::string("=?gbk?Q?=C4=E3=BA=C3=A3=AC=CA=C0=BD=E7_=E9F?=", 45), u"你好，世界 镕"},
    {"B, big5", std::string("=?big5?B?p0GmbqFBpUCsyQ==?=", 27), u"你好，世界"},
    {"Q, big5", std::string("=?big5?Q?=A7A=A6n=A1A=A5@=AC=C9?=", 33), u"你好，世界"},
    {"B, euc-kr", std::string("=?euc-kr?B?vsiz58fPvLy/5CC8vLDo?=", 33), u"안녕하세요 세계"},
    {"Q, euc-kr", std::string("=?euc-kr?Q?=BE=C8=B3=E7=C7=CF=BC=BC=BF=E4_=BC=BC=B0=E8?=", 56), u"안녕하세요 세계"},
    {"B, ks_c_5601-1987", std::string("=?ks_c_5601-1987?B?vsiz58fPvLy/5A==?=", 37), u"안녕하세요"},
    {"Q, ks_c_5601-1987", std::string("=?ks_c_5601-1987?Q?=BE=C8=B3=E7=C7=CF=BC=BC=BF=E4?=", 51), u"안녕하세요"},
    {"B, GB18030", std::string("=?GB18030?B?xOO6wyCBMIQ2IKimIJQ5/DYggTLVMQ==?=", 46), u"你好 ¥ é \U0001F600 ฿"},
    {"Q, GB18030", std::string("=?GB18030?Q?=C4=E3=BA=C3_=810=846_=A8=A6_=949=FC6_=812=D51?=", 60), u"你好 ¥ é \U0001F600 ฿"},
    {"ISO-2022-JP half-width katakana and Roman", std::string("=?ISO-2022-JP?B?GyhJMTIbKEphXBsoQg==?=", 38), u"ｱｲa¥"},
    {"EUC-JP with JIS X 0212", std::string("=?EUC-JP?B?xvzL3CCPsKEgj6LD?="), u"日本 丂 ¦"},
    {"ISO-2022-JP with JIS X 0212", std::string("=?ISO-2022-JP?B?GyRCRnxLXBsoQiAbJChEMCEbKEIgGyQoRCJDGyhC?="),
     u"日本 丂 ¦"},
    {"raw ISO-2022-JP", std::string("Re: \x1b$BF|K\\8l\x1b(B mail"), u"Re: 日本語 mail"},
  };
  // Both sides go through shown(), so a mismatch in Arabic or Thai is printed as code units that
  // can be compared on any console. EXPECT keeps the loop going after a failure, and the row's
  // name tells which one it was.
  for (const zTextCase& c : cases) EXPECT_EQ(shown(header(c.bytes)), shown(c.text)) << c.name;
}

// However long or broken the value, the text ends inside its area, at a whole character.
TEST(HeaderText, NeverWritesPastItsArea) {
  // 10 + 10,000 + 2 = 10,012 bytes in a single word. It is expected back undecoded, and in an area
  // of 64 units that leaves 63 for text: the 10 of "=?UTF-8?Q?" and 53 times 'a'.
  const std::string longWord = "=?UTF-8?Q?" + std::string(10000, 'a') + "?=";
  // 2,000 words of 21 bytes, the blank included, make 42,000 bytes of input. Each word is the four
  // UTF-8 bytes of U+1F600, which take two units, so an area of 5 holds exactly two emoji and the
  // zero. The lambda is called on the spot so that the string can be const.
  const std::string manyWords = [] {
    std::string value;
    for (int i = 0; i < 2000; ++i) value += "=?UTF-8?B?8J+YgA==?= ";
    return value;
  }();
  struct zCase {
    const char* name;
    std::string value;
    // In WCHAR units, with the terminating zero counted. With 4 there is room for three units: the
    // first emoji takes two, and the second would need two where one is left, so it is dropped
    // whole. With 1 the zero alone fits and the length is 0.
    int32_t capacity;
    std::u16string text;
  } cases[] = {
      {"an encoded word of 10,000 bytes stays raw, cut", longWord, 64, u"=?UTF-8?Q?" + std::u16string(53, u'a')},
      {"emoji are not split at the end", "=?UTF-8?B?8J+YgPCfmIA=?=", 4, u"\U0001F600"},
      {"a run of words longer than one read", manyWords, 5, u"\U0001F600\U0001F600"},
      {"room for the terminating zero only", "abc", 1, u""},
  };
  for (const zCase& c : cases) {
    // Eight units more than the decoder is told of, all set to 0x5A5A. The pattern shows a write
    // behind the area, and as the area itself does not start out as zeros, the check for the
    // terminating zero proves that the decoder wrote it.
    std::vector<WCHAR> out(static_cast<size_t>(c.capacity) + 8, 0x5A5A);
    // The decoder gets the case's capacity and not out.size(); passing the latter would make the
    // guard units part of the area and the check below meaningless.
    int32_t length = decodeHeaderText(c.value.data(), static_cast<int32_t>(c.value.size()), out.data(), c.capacity);
    EXPECT_EQ(shown(asText(out.data(), length)), shown(c.text)) << c.name;
    // ASSERT and not EXPECT, because the length is the index on the next line. It must be strictly
    // less than the capacity, as the returned length leaves out the terminating zero that still
    // has to fit.
    ASSERT_LT(length, c.capacity) << c.name;
    EXPECT_EQ(out[static_cast<size_t>(length)], 0) << c.name;
    // Starts at the first unit behind the area and covers the eight guard units.
    for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i)
      EXPECT_EQ(out[i], 0x5A5A) << c.name << ": written past the area at " << i;
  }
  // With no area at all there is no room even for the zero: the answer is 0 and the null pointer
  // must not be written to.
  EXPECT_EQ(decodeHeaderText("abc", 3, nullptr, 0), 0);
}

// A message as TOP gives it (header, empty line, the body's first lines), and its preview.
TEST(MessagePreview, BodyShapes) {
  // Plain text wins over HTML even when it comes later, attachments are passed over, and a part of
  // another type gives an empty preview. LF, CR and CR LF all come out as CR LF, and the line end
  // before a boundary belongs to the boundary. Unlike in a header word, a bad base64 character is
  // skipped. Input may stop anywhere: the base64 ending in "0L7Qu" gives D0 BE D0, the "u" being
  // too little for a byte, and the last D0 is dropped as half a character. Bad bytes in the middle
  // become U+FFFD instead.
  const zTextCase cases[] = {
    {"no Content-Type",
     std::string("Subject: x\x0d""\x0a""\x0d""\x0a""Hello\x0d""\x0a""world\x0d""\x0a""", 28),
     u"Hello\u000D\u000Aworld\u000D\u000A"},
    {"no header at all",
     std::string("\x0d""\x0a""body only", 11),
     u"body only"},
    {"LF line ends",
     std::string("Subject: x\x0a""\x0a""line one\x0a""line two\x0a""", 30),
     u"line one\u000D\u000Aline two\u000D\u000A"},
    {"QP soft breaks",
     std::string("Content-Type: text/plain; charset=utf-8\x0d""\x0a""Content-Transfer-Encoding: quoted-printable\x0d""\x0a""\x0d""\x0a""Gr=C3=BC=\x0d""\x0a""=C3=9Fe, a long =  \x0d""\x0a""line=\x0a""end\x0d""\x0a""= not an escape\x0d""\x0a""last=", 153),
     u"Grüße, a long lineend\u000D\u000A= not an escape\u000D\u000Alast"},
    {"QP cut in an escape",
     std::string("Content-Transfer-Encoding: Quoted-Printable\x0d""\x0a""Content-Type: text/plain; charset=\"ISO-8859-1\"\x0d""\x0a""\x0d""\x0a""na=EFve =E", 105),
     u"naïve "},
    {"base64 cut mid-quantum",
     std::string("Content-Type: text/plain; charset=utf-8\x0d""\x0a""Content-Transfer-Encoding: base64\x0d""\x0a""\x0d""\x0a""0J/RgNC40LLQtdGCLCDQvNC40YAhDQrQktGC0L7RgNCw0Y8g0YHRgtGA0L7Qu", 139),
     u"Привет, мир!\u000D\u000AВторая стро"},
    {"base64 lines and a bad character",
     std::string("Content-Transfer-Encoding: BASE64\x0d""\x0a""\x0d""\x0a""SGVs\x0d""\x0a""bG8*gd29y\x0d""\x0a""bGQ=\x0d""\x0a""", 60),
     u"Hello world"},
    {"charset on the part",
     std::string("Content-Type: text/plain;\x0d""\x0a"" charset=koi8-r\x0d""\x0a""Content-Transfer-Encoding: 8bit\x0d""\x0a""\x0d""\x0a""\xf3""\xdf""\xc5""\xdb""\xd8"" \xd6""\xc5"" \xc5""\xdd""\xa3""", 91),
     u"Съешь же ещё"},
    {"ISO-2022-JP body",
     std::string("Content-Type: text/plain; charset=ISO-2022-JP\x0d""\x0a""\x0d""\x0a""\x1b""$BF|K\\8l\x1b""(B\x0d""\x0a""\x1b""$B%a!<%k\x1b""(B\x0d""\x0a""", 77),
     u"日本語\u000D\u000Aメール\u000D\u000A"},
    {"unknown charset read as unlabelled",
     std::string("Content-Type: text/plain; charset=x-nothing\x0d""\x0a""\x0d""\x0a""Caf\xe9""", 51),
     u"Café"},
    {"nested multipart",
     std::string("MIME-Version: 1.0\x0d""\x0a""Content-Type: multipart/mixed; boundary=\"outer\"\x0d""\x0a""\x0d""\x0a""This is a multi-part message in MIME format.\x0d""\x0a""--outer\x0d""\x0a""Content-Type: multipart/alternative; boundary=inner\x0d""\x0a""\x0d""\x0a""--inner\x0d""\x0a""Content-Type: text/html; charset=utf-8\x0d""\x0a""\x0d""\x0a""<p>HTML version</p>\x0d""\x0a""--inner\x0d""\x0a""Content-Type: text/plain; charset=utf-8\x0d""\x0a""Content-Transfer-Encoding: quoted-printable\x0d""\x0a""\x0d""\x0a""Plain =E2=82=AC version\x0d""\x0a""--inner--\x0d""\x0a""\x0d""\x0a""--outer\x0d""\x0a""Content-Type: text/plain; name=a.txt\x0d""\x0a""Content-Disposition: attachment; filename=a.txt\x0d""\x0a""\x0d""\x0a""attached\x0d""\x0a""--outer--\x0d""\x0a""", 506),
     u"Plain € version"},
    {"attachment before the text",
     std::string("Content-Type: multipart/mixed; boundary=b\x0d""\x0a""\x0d""\x0a""--b\x0d""\x0a""Content-Disposition: attachment\x0d""\x0a""\x0d""\x0a""file\x0d""\x0a""--b\x0d""\x0a""\x0d""\x0a""the text\x0d""\x0a""--b--\x0d""\x0a""", 115),
     u"the text"},
    {"multipart cut before its end",
     std::string("Content-Type: multipart/alternative; boundary=\"=_b\"\x0d""\x0a""\x0d""\x0a""--=_b\x0d""\x0a""Content-Type: text/plain; charset=utf-8\x0d""\x0a""Content-Transfer-Encoding: base64\x0d""\x0a""\x0d""\x0a""R3LDvMOfZSBhdX", 154),
     u"Grüße au"},
    {"HTML only",
     std::string("Content-Type: text/html; charset=windows-1252\x0d""\x0a""\x0d""\x0a""<html><head><title>t</title><style>p { color: red }</style><script type=\"text/javascript\">if (a < b) x();</script></head>\x0d""\x0a""<body><!-- a <b>comment</b> --><p>Hello&nbsp;&amp;   <b>welcome</b>\x0d""\x0a"" to \x93""us\x94""</p><p>Price: 5&euro; &#8364; &#x41;&unknown;</p><br><a href=\"x>y\">link</a></body></html>", 338),
     u"Hello & welcome to \u201Cus\u201D\u000D\u000APrice: 5€ € A&unknown;\u000D\u000A\u000D\u000Alink"},
    {"HTML in an alternative without plain text",
     std::string("Content-Type: multipart/alternative; boundary=x\x0d""\x0a""\x0d""\x0a""--x\x0d""\x0a""Content-Type: text/html\x0d""\x0a""Content-Transfer-Encoding: quoted-printable\x0d""\x0a""\x0d""\x0a""<div>one</div><div>two=\x0d""\x0a"" three</div>\x0d""\x0a""--x--\x0d""\x0a""", 174),
     u"one\u000D\u000Atwo three\u000D\u000A"},
    {"a part that is neither",
     std::string("Content-Type: image/png\x0d""\x0a""Content-Transfer-Encoding: base64\x0d""\x0a""\x0d""\x0a""iVBORw0KGgo=\x0d""\x0a""", 76),
     u""},
    {"bidi and controls in a body",
     std::string("Content-Type: text/plain; charset=utf-8\x0d""\x0a""\x0d""\x0a""abc\xe2""\x80""\xae""def\x09""g\x07""h\x0d""x", 58),
     u"abc\uFFFDdef\u0009g\uFFFDh\u000D\u000Ax"},
    {"multipart without a boundary",
     std::string("Content-Type: multipart/mixed\x0d""\x0a""\x0d""\x0a""--x\x0d""\x0a""\x0d""\x0a""text\x0d""\x0a""", 46),
     u""},
    {"bad bytes in a UTF-8 body",
     std::string("Content-Type: text/plain; charset=utf-8\x0d""\x0a""\x0d""\x0a""a\xff""b\xe2""\x82""x\x0d""\x0a""\xe2""\x82""\xac""", 54),
     u"a\uFFFDb\uFFFD\uFFFDx\u000D\u000A€"},
    {"a character cut off at the end",
     std::string("Content-Type: text/plain; charset=utf-8\x0d""\x0a""\x0d""\x0a""end \xe2""\x82""", 49),
     u"end "},
    {"Shift_JIS body",
     std::string("Content-Type: text/plain; charset=Shift_JIS\x0d""\x0a""Content-Transfer-Encoding: 8bit\x0d""\x0a""\x0d""\x0a""\x93""\xfa""\x96""{\x8c""\xea""\x82""\xcc""\x83""\x81""\x81""[\x83""\x8b""\x81""A\xb6""\xc0""\xb6""\xc5""", 100),
     u"日本語のメール、ｶﾀｶﾅ"},
    {"EUC-JP body",
     std::string("Content-Type: text/plain; charset=euc-jp\x0d""\x0a""\x0d""\x0a""\xc6""\xfc""\xcb""\xdc""\xb8""\xec""\xa4""\xce""\xa5""\xe1""\xa1""\xbc""\xa5""\xeb""", 58),
     u"日本語のメール"},
    {"Big5 body",
     std::string("Content-Type: text/plain; charset=big5\x0d""\x0a""\x0d""\x0a""\xc1""c\xc5""\xe9""\xa4""\xa4""\xa4""\xe5""\xb6""l\xa5""\xf3""", 54),
     u"繁體中文郵件"},
    {"EUC-KR body in base64",
     std::string("Content-Type: text/plain; charset=\"euc-kr\"\x0d""\x0a""Content-Transfer-Encoding: base64\x0d""\x0a""\x0d""\x0a""x9Gxub7uILjewM8=", 97),
     u"한국어 메일"},
    {"GB18030 body with four-byte codes",
     std::string("Content-Type: text/plain; charset=GB18030\x0d""\x0a""\x0d""\x0a""\xd6""\xd0""\xce""\xc4"" \x81""0\x84""6 \xa2""\xe3"" \x94""9\xfc""6 \x81""2\xd5""1", 67),
     u"中文 ¥ € \U0001F600 ฿"},
    {"Windows-1256 body",
     std::string("Content-Type: text/plain; charset=windows-1256\x0d""\x0a""Content-Transfer-Encoding: quoted-printable\x0d""\x0a""\x0d""\x0a""=E3=D1=CD=C8=C7", 110),
     u"مرحبا"},
    {"a folded line is no field of its own",
     std::string("X-Note: see\r\n Content-Type: text/html\r\n\r\n<b>x</b>"),
     u"<b>x</b>"},
    {"fields without a blank after the colon, their values on folded lines",
     std::string("Content-Type:multipart/mixed;boundary=b\r\n\r\n--b\r\nContent-Type:\r\n text/plain;\r\n charset=utf-8\r\n"
                 "Content-Transfer-Encoding:\r\n\tbase64\r\n\r\nw4RwZmVs\r\n--b--\r\n"),
     u"\u00C4pfel"},
  };
  // Uses the large default area, so these rows are about which part is chosen and how it is
  // decoded, not about cutting. Line ends are visible in a failure, as shown() prints them as
  // codes.
  for (const zTextCase& c : cases) EXPECT_EQ(shown(preview(c.bytes)), shown(c.text)) << c.name;
}

// Takes the HTML way through the decoder with text far longer than the area, so that the limit is
// tried where tags are stripped and not just where plain text is copied.
TEST(MessagePreview, CutAtItsArea) {
  // The first 5,000 characters alone fill the area of 100 many times over, so neither the
  // paragraph's line break nor any 'y' may appear in the result.
  std::string message = "Content-Type: text/html\r\n\r\n" + std::string(5000, 'x') + "<p>" + std::string(5000, 'y');
  // 100 units for the decoder and eight behind them as a guard, marked as in
  // NeverWritesPastItsArea.
  std::vector<WCHAR> out(108, 0x5A5A);
  int32_t length = decodeMessagePreview(message.data(), static_cast<int32_t>(message.size()), out.data(), 100);
  // 99 and not 100: the last unit of the area is kept for the terminating zero. A plain
  // std::string will do as the expected value because shown() leaves printable ASCII as it is.
  EXPECT_EQ(shown(asText(out.data(), length)), std::string(99, 'x'));
  // Begins at index 100, the first unit the decoder was not given.
  for (size_t i = 100; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A5A);
}

// Labels as mail writes them, each to one code page.
TEST(Charsets, LabelsAndAliases) {
  // Case and the choice of '-', '_' or nothing between name and number make no difference. Some
  // labels lead to a wider code page than they name: ISO-8859-1 gives 1252, which is why bytes 93
  // and 94 under that label decode to curly quotes in RealWorldShapes, and gb2312 gives 936 just
  // as GBK does. The answer 0 means no charset, given for an unknown label, an empty one and one
  // too long.
  const struct {
    const char* label;
    UINT codePage;
  } cases[] = {
      {"UTF-8", CP_UTF8},          {"utf8", CP_UTF8},           {"Utf_8", CP_UTF8},
      {"us-ascii", CODE_PAGE_UNLABELLED},                       {"ISO-8859-1", 1252},
      {"iso_8859-2", 28592},       {"ISO8859-15", 28605},       {"latin10", CODE_PAGE_ISO_8859_16},
      {"Windows-1251", 1251},      {"cp1258", 1258},            {"KOI8-U", 21866},
      {"Shift_JIS", 932},          {"x-sjis", 932},             {"EUC-JP", CODE_PAGE_EUC_JP},
      {"ISO-2022-JP", CODE_PAGE_ISO_2022_JP},                   {"gb2312", 936},
      {"GBK", 936},                {"gb18030", CODE_PAGE_GB18030},                {"Big5", 950},
      {"EUC-KR", 949},             {"ks_c_5601-1987", 949},     {"x-unknown", 0},
      {"", 0},                     {"utf-8-and-then-some-very-long-label-past-the-limit", 0},
  };
  // The length comes from strlen, so the empty label is passed as a valid pointer with length 0,
  // not as a null pointer.
  for (const auto& c : cases)
    EXPECT_EQ(charsetCodePage(c.label, static_cast<int32_t>(std::strlen(c.label))), c.codePage) << c.label;
}

// What MultiByteToWideChar answers and refuses, the same from Windows and the stand-in.
TEST(CodePages, AnswersAndRefusalsAsWindows) {
  // Each row is one call and its whole outcome. Code page 20932 shows why results are spelled out:
  // it has no three-byte codes, so 8F B0 A1 is read as 8F by itself, giving U+008F, and then B0
  // A1, giving U+4E9C, two units in all.
  const struct {
    const char* name;
    UINT codePage;
    DWORD flags;
    // A pointer, so that a row can pass null as its source. "a\xc3\xa4" "b" is written in two
    // pieces because 'b' is a hex digit and would otherwise become part of the escape.
    const char* bytes;
    // -1 tells the call to read up to the NUL and convert that as well, so "ab" gives 3 units. An
    // explicit count converts exactly that many bytes and adds no NUL; a count of 0 is refused as
    // an invalid parameter.
    int byteCount;
    // 0 asks for the number of units needed and writes nothing: the four bytes 61 C3 A4 62 answer
    // 3. Any other value must not exceed the 8 units of the buffer in the loop below.
    int capacity;
    // The number of UTF-16 units, not of bytes or characters, with 0 standing for a refusal.
    int result;
    DWORD error;  // when result is 0
    // Compared only when the call succeeds and had an area to write to, so it is left empty for
    // refusals and for the row that asks for the size.
    std::u16string text;
  } cases[] = {
      {"UTF-8", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xc3\xa4" "b", 4, 8, 3, 0, u"a\u00E4b"},
      {"the size asked", CP_UTF8, 0, "a\xc3\xa4" "b", 4, 0, 3, 0, u""},
      {"a NUL-terminated text counts its NUL", 1252, 0, "ab", -1, 8, 3, 0, std::u16string(u"ab\0", 3)},
      {"a DBCS code page", 932, MB_ERR_INVALID_CHARS, "\x93\xfa\x96\x7b", 4, 8, 2, 0, u"\u65E5\u672C"},
      {"invalid UTF-8 without the flag", CP_UTF8, 0, "a\xff" "b", 3, 8, 3, 0, u"a\uFFFDb"},
      {"invalid UTF-8 refused", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff" "b", 3, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
      {"UTF-8 cut in a character refused", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xe2\x82", 3, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
      {"a lead byte alone refused", 932, MB_ERR_INVALID_CHARS, "\x93", 1, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
      {"no room", CP_UTF8, 0, "abc", 3, 2, 0, ERROR_INSUFFICIENT_BUFFER, u""},
      {"no bytes", CP_UTF8, 0, "abc", 0, 8, 0, ERROR_INVALID_PARAMETER, u""},
      {"no source", CP_UTF8, 0, nullptr, 3, 8, 0, ERROR_INVALID_PARAMETER, u""},
      {"a code page that does not exist", 12345, 0, "abc", 3, 8, 0, ERROR_INVALID_PARAMETER, u""},
      {"MB_PRECOMPOSED elsewhere", 1252, MB_PRECOMPOSED, "abc", 3, 8, 3, 0, u"abc"},
      {"an unknown flag", 1252, 0x100, "abc", 3, 8, 0, ERROR_INVALID_FLAGS, u""},
      // Where Windows' tables read what iconv's lack.
      {"an undefined byte of 1252 is a C1 control", 1252, MB_ERR_INVALID_CHARS, "\x81", 1, 8, 1, 0, u"\u0081"},
      {"1255's point", 1255, MB_ERR_INVALID_CHARS, "\xca", 1, 8, 1, 0, u"\u05BA"},
      {"KOI8-U's short u", 21866, MB_ERR_INVALID_CHARS, "\xae", 1, 8, 1, 0, u"\u045E"},
      {"ISO-8859-7 of 1987 lacks the euro", 28597, MB_ERR_INVALID_CHARS, "\xa4", 1, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
      {"GBK's user-defined area", 936, MB_ERR_INVALID_CHARS, "\xaa\xa1", 2, 8, 1, 0, u"\uE000"},
      {"UHC's user-defined area", 949, MB_ERR_INVALID_CHARS, "\xc9\xa1", 2, 8, 1, 0, u"\uE000"},
      {"20932's JIS X 0212, a 7-bit trail byte", 20932, MB_ERR_INVALID_CHARS, "\xa2\x2f", 2, 8, 1, 0, u"\u02D8"},
      {"20932 has no three-byte codes", 20932, MB_ERR_INVALID_CHARS, "\x8f\xb0\xa1", 3, 8, 2, 0, u"\u008F\u4E9C"},
      {"a lead byte and an ASCII byte", 932, MB_ERR_INVALID_CHARS, "\x81\x20", 2, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
  };
  for (const auto& c : cases) {
    // As large as the largest capacity in the table. A row with a larger one needs a larger buffer
    // here, since the call trusts the capacity it is given.
    WCHAR out[8] = {};
    // Cleared before every call, because several rows in a row expect the same error: without
    // this, a refusal that forgot to set its error would pass on the value left by the row before.
    SetLastError(0);
    // For a capacity of 0 the area is passed as null, the usual form of asking for the size.
    int result = MultiByteToWideChar(c.codePage, c.flags, c.bytes, c.byteCount,
                                     c.capacity > 0 ? out : nullptr, c.capacity);
    EXPECT_EQ(result, c.result) << c.name;
    // The last error has a meaning only after a failure; a call that succeeds need not reset it,
    // so it is not looked at then.
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    } else if (c.capacity > 0) {
      // The result is used as the length, so the NUL converted in the row with -1 is part of the
      // comparison and appears as <U+0000>.
      EXPECT_EQ(shown(asText(out, result)), shown(c.text)) << c.name;
    }
  }
  // The ones Wine lacks are read by the decoder itself; the ones it maps instead are there.
  for (UINT codePage : {65001u, 932u, 936u, 949u, 950u, 20932u, 20866u, 21866u, 874u, 28603u, 28605u, 1258u})
    EXPECT_TRUE(IsValidCodePage(codePage)) << codePage;
  // The same number is refused as a parameter in the table above, so the query and the conversion
  // have to agree on what exists.
  EXPECT_FALSE(IsValidCodePage(12345));
}

// UTF-16 to UTF-8 as the check writes it: a pair whole, a lone surrogate as U+FFFD, the
// length asked for first, and no room refused.
TEST(CodePages, Utf16ToUtf8) {
  // Eight units with no terminating zero. D83D DE00 is a pair, U+1F600; the D800 after it is
  // followed by '!' and not by a low surrogate, so it stands alone.
  const WCHAR text[] = {u'R', u'e', u'n', 0x00E9, 0xD83D, 0xDE00, 0xD800, u'!'};
  const char expected[] = "Ren\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD!";
  // Takes off the literal's own NUL. By parts: "Ren" 3, U+00E9 2, the emoji 4, U+FFFD for the lone
  // surrogate 3 and '!' 1, together 13 bytes.
  const int length = static_cast<int>(sizeof expected - 1);
  // The last two arguments, the default character and its flag, have to be null with CP_UTF8;
  // Windows refuses the call otherwise.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 8, nullptr, 0, nullptr, nullptr), length);
  char out[32] = {};
  // The same 13 with an area as without one. As the source length is given as 8, no terminating
  // zero is counted or written.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 8, out, sizeof out, nullptr, nullptr), length);
  // Built with an explicit length for that reason, so the comparison does not lean on the zeros
  // the buffer started with.
  EXPECT_EQ(std::string(out, static_cast<size_t>(length)), expected);
  SetLastError(0);
  // One byte short, 12 for 13. The call has to answer 0 and not the number of bytes that would
  // have fitted, so a caller cannot mistake a cut text for a whole one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 8, out, length - 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// UTF-16 to the ANSI code page (Windows-1252 here) without best fit, as the sound file's name
// is kept: what it spells becomes its bytes, what it lacks a '?' each unit, and the flag for
// the default character tells which happened.
TEST(CodePages, Utf16ToTheAnsiCodePage) {
  // The text is a vector of units and not a string literal, so that surrogates can be written one
  // by one and its size is the exact count to pass.
  struct Case {
    std::vector<WCHAR> text;
    std::string bytes;
    BOOL lost;
  };
  const Case cases[] = {
      {{u'g', u'l', 0x00F6, u'c', u'k'}, "gl\xF6" "ck", FALSE},
      {{0x041F, 0x043E, u'.', u'w'}, "??.w", TRUE},
      {{u'a', 0xD83C, 0xDF89}, "a??", TRUE},
  };
  for (const Case& c : cases) {
    char out[16] = {};
    // Neither TRUE nor FALSE, so a call that leaves the flag untouched fails in every row, the one
    // without loss included.
    BOOL lost = 2;
    int length = static_cast<int>(c.text.size());
    // The null before the flag asks for the system's default character, which is the '?' the table
    // expects. WC_NO_BEST_FIT_CHARS keeps a character from being replaced by one that merely looks
    // like it, which would change the name without the flag telling.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, c.text.data(), length, out, sizeof out, nullptr, &lost),
              static_cast<int>(c.bytes.size()))
        << c.bytes;
    // Takes as many bytes as expected and not as many as returned; the buffer starts as zeros, so
    // a result that is too short differs here too.
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    EXPECT_EQ(lost, c.lost) << c.bytes;
  }
}

#ifndef _WIN32
// Windows refuses every flag but MB_ERR_INVALID_CHARS with UTF-8 (ERROR_INVALID_FLAGS, as its
// documentation states); Wine 8 takes MB_PRECOMPOSED there, so this is the stand-in's alone.
TEST(CodePages, Utf8TakesNoOtherFlag) {
  // Eight units are plenty for "abc", so the refusal can come from the flag and not from a lack of
  // room.
  WCHAR out[8];
  SetLastError(0);
  // The same flag and text are accepted with code page 1252 in the table of
  // AnswersAndRefusalsAsWindows, so it is the pairing with UTF-8 that is refused here.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, out, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
#endif
