// Mail in every script a test reads back: names and subjects in encoded words of the charsets
// mail is written in, bodies in base64, quoted-printable and ISO-2022-JP, each with the text
// the user reads of it.
#pragma once

#include <string>

// One message: its From and Subject fields as sent, its body's charset, transfer encoding
// and body as sent; then what the user reads of each.
struct zScriptMessage {
  const char* fromField;
  const char* subjectField;
  const char* charset;
  const char* encoding;
  const char* body;
  const char* from;
  const char* subject;
  const char* text;
};

inline const zScriptMessage kScriptMessages[] = {
    // Greek: UTF-8 in B, ISO-8859-7 in Q, a quoted-printable body.
    {"=?UTF-8?B?zpHOu86tzr7Osc69zrTPgc6/z4IgzqDOsc+AzrHOtM+Mz4DOv8+FzrvOv8+C?= <alex@gr.example>",
     "=?ISO-8859-7?Q?=CA=E1=EB=E7=EC=DD=F1=E1_=E1=F0=FC_=F4=E7=ED_=C1=E8=DE=ED=E1?=", "iso-8859-7",
     "quoted-printable", "=C3=E5=E9=E1 =F3=EF=F5 =EA=FC=F3=EC=E5.",
     "Αλέξανδρος Παπαδόπουλος <alex@gr.example>", "Καλημέρα από την Αθήνα", "Γεια σου κόσμε."},
    // Cyrillic: KOI8-R in B, Windows-1251 in Q, a base64 body in KOI8-R.
    {"=?KOI8-R?B?6dfBziDwxdTSz9c=?= <ivan@ru.example>",
     "=?WINDOWS-1251?Q?=CF=F0=E8=E2=E5=F2_=E8=E7_=CC=EE=F1=EA=E2=FB?=", "koi8-r", "base64",
     "+sTSwdfT1NfVyiwgzcnSLg==", "Иван Петров <ivan@ru.example>", "Привет из Москвы", "Здравствуй, мир."},
    // Hebrew: ISO-8859-8 and UTF-8 in B, a Windows-1255 body.
    {"=?ISO-8859-8?B?4+XjIOvk7w==?= <david@he.example>", "=?UTF-8?B?16nXnNeV150g157Xmdeo15XXqdec15nXnQ==?=",
     "windows-1255", "quoted-printable", "=F9=EC=E5=ED =F2=E5=EC=ED.", "דוד כהן <david@he.example>",
     "שלום מירושלים", "שלום עולם."},
    // Arabic: UTF-8 in Q, Windows-1256 in B, a base64 UTF-8 body.
    {"=?UTF-8?Q?=D9=85=D8=AD=D9=85=D8=AF_=D8=B9=D9=84=D9=8A?= <mohamed@ar.example>",
     "=?WINDOWS-1256?B?49HNyMcg4+Qgx+Hex+XRyQ==?=", "utf-8", "base64", "2YXYsdit2KjYpyDYqNin2YTYudin2YTZhS4=",
     "محمد علي <mohamed@ar.example>", "مرحبا من القاهرة", "مرحبا بالعالم."},
    // Chinese: GB2312 and GBK in B.
    {"=?GB2312?B?zfXQocP3?= <wang@cn.example>", "=?GBK?B?wLTX1LGxvqm1xM7KuvI=?=", "gb2312", "base64",
     "xOO6w6OsysC956Gj", "王小明 <wang@cn.example>", "来自北京的问候", "你好，世界。"},
    // Japanese: ISO-2022-JP and Shift_JIS in B, a 7bit ISO-2022-JP body.
    {"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?= <yamada@jp.example>", "=?SHIFT_JIS?B?k4yLnoKpgueCsYLxgsmCv4LN?=",
     "iso-2022-jp", "7bit", "\x1b$B$3$s$K$A$O@$3&!#\x1b(B", "山田太郎 <yamada@jp.example>",
     "東京からこんにちは", "こんにちは世界。"},
    // Korean: EUC-KR in B, UTF-8 in Q.
    {"=?EUC-KR?B?sei5zrz2?= <minsu@kr.example>",
     "=?UTF-8?Q?=EC=84=9C=EC=9A=B8=EC=97=90=EC=84=9C_=EC=95=88=EB=85=95=ED=95=98=EC=84=B8=EC=9A=94?=", "euc-kr",
     "base64", "vsiz58fPvLy/5CC8vLDoLg==", "김민수 <minsu@kr.example>", "서울에서 안녕하세요", "안녕하세요 세계."},
    // Emoji (characters outside the BMP) in B and Q, and a bidirectional override in the
    // subject, which never reaches the screen raw.
    {"=?UTF-8?B?Wm/DqyDwn46J?= <zoe@example.org>", "=?UTF-8?Q?Party_time_=F0=9F=8E=82=F0=9F=A5=B3_=E2=80=AE=E2=9C=A8?=",
     "utf-8", "quoted-printable", "Cake =F0=9F=8D=B0 for everyone.", "Zoë 🎉 <zoe@example.org>",
     "Party time 🎂🥳 \xEF\xBF\xBD✨", "Cake 🍰 for everyone."},
};
enum { SCRIPT_MESSAGE_COUNT = sizeof kScriptMessages / sizeof kScriptMessages[0] };

// The message as a server holds it, its lines ending in LF.
inline std::string scriptMessageText(const zScriptMessage& m) {
  return std::string("From: ") + m.fromField + "\nTo: tester@example.org\nSubject: " + m.subjectField +
         "\nDate: Mon, 21 Dec 2026 10:00:00 +0000\nMIME-Version: 1.0\nContent-Type: text/plain; charset=" +
         m.charset + "\nContent-Transfer-Encoding: " + m.encoding + "\n\n" + m.body + "\n";
}
