// Figures for the decoder of what the user reads: the wall time of decoding 10,000 header
// values of each shape mail has (plain ASCII, encoded words in UTF-8, Latin-1, ISO-2022-JP
// and GB18030, raw UTF-8, unlabelled Latin-1, a long folded subject) and of a mixed set of
// 10,000 with one in ten encoded, and the previews of 10,000 messages (plain, QP, base64 in
// a multipart, HTML). Built on both builds: the system's code pages under Wine, iconv
// natively.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/header_text.h"
#include "core/limits.h"
#include "core/mime_preview.h"

namespace {

double wallSeconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

const int kRounds = 5;
const int kCount = 10000;

// The best of kRounds of decoding every value once; the characters made, to keep the work.
template <typename Decode>
double bestSeconds(const std::vector<std::string>& values, Decode decode, long* units) {
  static WCHAR out[8 * WORK_AREA_SIZE];
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    long made = 0;
    double start = wallSeconds();
    for (const std::string& value : values)
      made += decode(value.data(), static_cast<int32_t>(value.size()), out, static_cast<int32_t>(sizeof out / sizeof out[0]));
    double took = wallSeconds() - start;
    if (took < best) best = took;
    *units = made;
  }
  return best;
}

void report(const char* name, const std::vector<std::string>& values, bool previews) {
  long units = 0;
  double seconds = previews ? bestSeconds(values, decodeMessagePreview, &units)
                            : bestSeconds(values, decodeHeaderText, &units);
  std::printf("%-44s %6zu: %8.2f ms, %6.2f us each, %ld characters (best of %d)\n", name, values.size(),
              seconds * 1e3, seconds * 1e6 / static_cast<double>(values.size()), units, kRounds);
}

std::vector<std::string> repeated(const std::string& shape) {
  std::vector<std::string> values;
  for (int i = 0; i < kCount; ++i) values.push_back(shape + " " + std::to_string(i));
  return values;
}

}  // namespace

int main() {
  std::printf("header values\n");
  report("plain ASCII", repeated("Message number"), false);
  report("B, UTF-8", repeated("=?UTF-8?B?w4RwZmVsIHVuZCBCaXJuZW4gLSDQn9GA0LjQstC10YIg8J+YgA==?="), false);
  report("Q, ISO-8859-1", repeated("=?iso-8859-1?Q?caf=E9_cr=E8me_br=FBl=E9e?="), false);
  report("B, ISO-2022-JP", repeated("=?ISO-2022-JP?B?GyRCRnxLXDhsJE4lYSE8JWsbKEI=?="), false);
  report("B, GB18030", repeated("=?GB18030?B?xOO6w6OsysC95yCBMIQ2IJQ5/DY=?="), false);
  report("raw UTF-8", repeated("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xe4\xb8\x96\xe7\x95\x8c"), false);
  report("unlabelled Latin-1", repeated("Caf\xe9 cr\xe8me br\xfbl\xe9" "e"), false);
  std::string folded;
  for (int i = 0; i < 8; ++i) folded += "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln_" + std::to_string(i) + "?=\r\n ";
  report("8 folded Q words, UTF-8", repeated(folded), false);
  std::vector<std::string> mixed;
  for (int i = 0; i < kCount; ++i)
    mixed.push_back(i % 10 == 0 ? "=?UTF-8?B?w4RwZmVsIHVuZCBCaXJuZW4=?= " + std::to_string(i)
                                : "Sender " + std::to_string(i) + " <s" + std::to_string(i) + "@example.org>");
  report("mixed, one in ten encoded", mixed, false);

  std::printf("previews (a header and 20 lines)\n");
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "A line of the body, number " + std::to_string(i) + ", as mail has it.\r\n";
  report("plain", repeated("Subject: x\r\n\r\n" + lines), true);
  std::string qp;
  for (int i = 0; i < 20; ++i) qp += "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, eine Zeile mit weichem Umbruch=\r\n und Ende\r\n";
  report("quoted-printable, UTF-8",
         repeated("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + qp),
         true);
  std::string base64;
  for (int i = 0; i < 20; ++i) base64 += "0J/RgNC40LLQtdGCLCDQvNC40YAhINCf0YDQuNCy0LXRgiwg0LzQuNGAISDQn9GA0LjQstC1\r\n";
  report("base64 in multipart/alternative",
         repeated("Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; "
                  "charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "--b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--b--\r\n"),
         true);
  std::string html = "<html><head><style>p { margin: 0 }</style></head><body>";
  for (int i = 0; i < 20; ++i) html += "<p>A paragraph &amp; its <b>bold</b> words&nbsp;" + std::to_string(i) + "</p>\r\n";
  report("HTML only", repeated("Content-Type: text/html; charset=utf-8\r\n\r\n" + html), true);
  return 0;
}
