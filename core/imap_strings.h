// How a text goes to an IMAP server as a string argument (LOGIN's user name and password):
// a quoted string where its bytes allow one, else a literal.
#pragma once

#include <cstdint>

// What the server's capabilities allow beyond synchronising literals (RFC 7888).
enum class zImapLiteralSupport : uint8_t {
  SyncOnly,  // neither: a literal's bytes wait for the server's "+"
  Plus,      // LITERAL+: "{n+}" of any length goes without waiting
  Minus,     // LITERAL-: "{n+}" only up to IMAP_LITERAL_MINUS_MAX bytes
};

// The longest non-synchronising literal LITERAL- allows.
const uint32_t IMAP_LITERAL_MINUS_MAX = 4096;

enum class zImapStringForm : uint8_t {
  Quoted,       // "..." with " and \ escaped: 7-bit text without CR, LF and NUL
  Literal,      // "{n}" CR LF, then the bytes once the server's "+" came: 8-bit text
  LiteralPlus,  // "{n+}" CR LF and the bytes at once
  Refused,      // CR, LF or NUL: no form a LOGIN argument may take carries them
};

// The form text[0, length) takes under support.
zImapStringForm imapStringForm(const char* text, uint32_t length, zImapLiteralSupport support);

struct zImapStringWritten {
  // Bytes written to out, or -1 when the text is Refused or does not fit (out is then left
  // with nothing of it that a command could send).
  int32_t length;
  // For a Literal: the offset in out just past "{n}" CR LF, where the command stops until
  // the server's "+" and the rest follows; -1 for every other form.
  int32_t continueAt;
};

// Writes text[0, length) in its form into out[0, capacity), without a terminating NUL.
zImapStringWritten imapWriteString(char* out, uint32_t capacity, const char* text,
                                   uint32_t length, zImapLiteralSupport support);
