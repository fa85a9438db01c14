// Reading a stored message text's header lines.
#include "core/header_parser.h"

#include <cstddef>
#include <cstring>

#include "core/text_buffer.h"

namespace {

bool endsHeaderBlock(char c) { return c == '\r' || c == '\n' || c == '\0'; }

const char* unfoldedLineAfter(const char* p) {
  do {
    p = textLineEnd(p);
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
  } while (*p == ' ' || *p == '\t');
  return p;
}

bool sameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The value of the line at p, named by its first nameLength characters: it begins after the
// colon and the character that follows it, but never past the text's end, which a last line
// without a line end reaches sooner.
const char* valueStart(const char* p, int32_t nameLength) {
  for (int32_t i = 0; i < nameLength + 2; ++i, ++p)
    if (*p == '\0') break;
  return p;
}

}  // namespace

const char* nextHeaderLine(zHeaderCursor* cursor) {
  cursor->mpPosition = unfoldedLineAfter(cursor->mpPosition);
  return cursor->mpPosition;
}

int32_t headerNameLength(const zHeaderCursor* cursor) {
  const char* p = cursor->mpPosition;
  const char* end = p;
  while (*end != ':' && *end != '\0' && *end != '\r' && *end != '\n') ++end;
  return static_cast<int32_t>(end - p);
}

const char* findHeaderValue(zHeaderCursor* cursor, const char* name) {
  size_t length = std::strlen(name);
  cursor->mpPosition = cursor->mpStart;
  while (!endsHeaderBlock(*cursor->mpPosition)) {
    // A line is named only up to its colon, or whole when it ends the text unfinished.
    const char* p = cursor->mpPosition;
    if (static_cast<size_t>(headerNameLength(cursor)) == length && (p[length] == ':' || p[length] == '\0') &&
        sameLetters(p, name, length))
      return valueStart(cursor->mpPosition, static_cast<int32_t>(length));
    nextHeaderLine(cursor);
  }
  return nullptr;
}

int32_t headerValueLength(const zHeaderCursor* cursor) {
  const char* value = valueStart(cursor->mpPosition, headerNameLength(cursor));
  std::ptrdiff_t length = unfoldedLineAfter(cursor->mpPosition) - value - 2;
  return length > 0 ? static_cast<int32_t>(length) : 0;
}

const char* bodyStart(zHeaderCursor* cursor) {
  cursor->mpPosition = cursor->mpStart;
  while (!endsHeaderBlock(*cursor->mpPosition)) nextHeaderLine(cursor);
  while (*cursor->mpPosition == '\r' || *cursor->mpPosition == '\n') ++cursor->mpPosition;
  return cursor->mpPosition;
}
