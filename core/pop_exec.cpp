// The POP sessions' shared part: status lines collected until their LF, since TCP may split
// a reply anywhere, and read where the protocol judges them.
#include "core/pop_exec.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "core/decimal.h"
#include "core/limits.h"

zPOPExec::zPOPExec(zMailServer* mailbox)
    : zMailSession(mailbox), mReply(MAX_LISTING_BYTES), mpRest(nullptr), mRestLength(0), mStatusLineBytes(0) {}

void zPOPExec::endSession() {
  zMailSession::endSession();
  mReply.release();
}

void zPOPExec::replyAwaited() { mStatusLineBytes = 0; }

int32_t zPOPExec::collectStatusLine(const char* data, int32_t length) {
  mpRest = nullptr;
  mRestLength = 0;
  const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(length)));
  uint32_t lineBytes = lineFeed != nullptr ? static_cast<uint32_t>(lineFeed - data) + 1
                                           : static_cast<uint32_t>(length);
  // Only the start of a long line is kept: it is all that is judged.
  uint32_t kept = mReply.length();
  uint32_t room = kept < MAX_STATUS_LINE ? MAX_STATUS_LINE - kept : 0;
  mReply.append(data, lineBytes < room ? lineBytes : room);
  mStatusLineBytes += lineBytes;
  if (lineFeed == nullptr) return mStatusLineBytes > MAX_STATUS_LINE_BYTES ? -1 : 0;
  mpRest = lineFeed + 1;
  mRestLength = length - static_cast<int32_t>(lineBytes);
  mStatusLineBytes = 0;
  return static_cast<int32_t>(mReply.length());
}

bool zPOPExec::statusStartsWith(int32_t lineLength, const char* prefix) const {
  size_t n = std::strlen(prefix);
  return static_cast<size_t>(lineLength) >= n && std::memcmp(mReply.text(), prefix, n) == 0;
}

bool zPOPExec::statusContains(int32_t lineLength, const char* word) const {
  size_t n = std::strlen(word);
  const char* text = mReply.text();
  for (size_t at = 0; at + n <= static_cast<size_t>(lineLength); ++at)
    if (std::memcmp(text + at, word, n) == 0) return true;
  return false;
}

bool zPOPExec::statusHasCode(int32_t lineLength, const char* code) const {
  const char kStart[] = "-ERR [";
  const size_t start = sizeof kStart - 1;
  size_t n = std::strlen(code);
  const char* text = mReply.text();
  if (static_cast<size_t>(lineLength) < start + n + 1 || std::memcmp(text, kStart, start) != 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[start + i])) != code[i]) return false;
  // The code's levels are separated by "/"; what follows the known ones is detail.
  char after = text[start + n];
  return after == ']' || after == '/';
}

int32_t zPOPExec::statusNumber(int32_t lineLength, int32_t offset) const {
  // The number is read from the status line alone, up to its line end, so that white space
  // skipped before it never reaches into whatever followed the line.
  const char* text = mReply.text();
  int32_t end = offset;
  while (end < lineLength && text[end] != '\r' && text[end] != '\n') ++end;
  if (end <= offset) return 0;
  return decimalPrefixClamped(text + offset, static_cast<size_t>(end - offset));
}

