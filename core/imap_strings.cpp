// Writing a text as an IMAP string argument: quoted, or a literal of either kind.
#include "core/imap_strings.h"

#include <cstdio>
#include <cstring>

// The bytes are judged before the server's support: the first NUL, CR or LF ends the scan with
// Refused, and only 8-bit text gets as far as the choice between literals. An empty text is
// Quoted. A null text is accepted only with length 0, which imapWriteString checks before it
// calls.
zImapStringForm imapStringForm(const char* text, uint32_t length, zImapLiteralSupport support) {
  bool eightBit = false;
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0' || c == '\r' || c == '\n') return zImapStringForm::Refused;
    // A quoted string holds any 7-bit byte but NUL, CR and LF (TEXT-CHAR).
    if (c >= 0x80) eightBit = true;
  }
  if (!eightBit) return zImapStringForm::Quoted;
  if (support == zImapLiteralSupport::Plus) return zImapStringForm::LiteralPlus;
  // Under Minus, 4096 bytes of 8-bit text still go as LiteralPlus; 4097 fall through to Literal.
  if (support == zImapLiteralSupport::Minus && length <= IMAP_LITERAL_MINUS_MAX) {
    return zImapStringForm::LiteralPlus;
  }
  return zImapStringForm::Literal;
}

zImapStringWritten imapWriteString(char* out, uint32_t capacity, const char* text,
                                   uint32_t length, zImapLiteralSupport support) {
  zImapStringWritten written = {-1, -1};
  if (out == nullptr || (text == nullptr && length > 0)) return written;
  zImapStringForm form = imapStringForm(text, length, support);
  if (form == zImapStringForm::Refused) return written;

  uint64_t at = 0;
  if (form == zImapStringForm::Quoted) {
    // Measured in full before the first write, so a text that does not fit leaves out untouched.
    // For a"b that is 2 + 1 + 2 + 1 = 6 bytes.
    uint64_t needed = 2;
    for (uint32_t i = 0; i < length; ++i) needed += (text[i] == '"' || text[i] == '\\') ? 2 : 1;
    if (needed > capacity || needed > INT32_MAX) return written;
    out[at++] = '"';
    for (uint32_t i = 0; i < length; ++i) {
      if (text[i] == '"' || text[i] == '\\') out[at++] = '\\';
      out[at++] = text[i];
    }
    out[at++] = '"';
    written.length = static_cast<int32_t>(at);
    return written;
  }

  char head[24];
  int headLength = std::snprintf(head, sizeof head, "{%lu%s}\r\n", static_cast<unsigned long>(length),
                                 form == zImapStringForm::LiteralPlus ? "+" : "");
  // Summed in 64 bits, since a length near UINT32_MAX plus the head would wrap in 32 and pass the
  // capacity test.
  uint64_t needed = static_cast<uint64_t>(headLength) + length;
  if (headLength <= 0 || needed > capacity || needed > INT32_MAX) return written;
  std::memcpy(out, head, static_cast<size_t>(headLength));
  if (length > 0) std::memcpy(out + headLength, text, length);
  written.length = static_cast<int32_t>(needed);
  // Five bytes of text give the head "{5}" CR LF, so continueAt is 5 and length 10.
  if (form == zImapStringForm::Literal) written.continueAt = headLength;
  return written;
}
