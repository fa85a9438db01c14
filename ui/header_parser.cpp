// Reading a stored message text's header lines.
#include "ui/header_parser.h"

#include <cstddef>
#include <cstring>

#include "core/text_buffer.h"

namespace {

// Walks a message's headers in place: the cursor moves from line to line, and values are pointers
// into the text, measured separately. findHeaderValue rewinds, then leaves the cursor on the
// matching line, where headerValueLength expects it.
bool endsHeaderBlock(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// A line starting with a space or tab continues the header before it, so the loop passes over it.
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

}  // namespace

const char* nextHeaderLine(zHeaderCursor* cursor) {
  cursor->mpPosition = unfoldedLineAfter(cursor->mpPosition);
  return cursor->mpPosition;
}

int32_t headerNameLength(const zHeaderCursor* cursor) {
  const char* p = cursor->mpPosition;
  const char* colon = std::strchr(p, ':');
  return static_cast<int32_t>(colon != nullptr ? colon - p : static_cast<std::ptrdiff_t>(std::strlen(p)));
}

const char* findHeaderValue(zHeaderCursor* cursor, const char* name) {
  size_t length = std::strlen(name);
  cursor->mpPosition = cursor->mpStart;
  while (!endsHeaderBlock(*cursor->mpPosition)) {
    // Comparing lengths first keeps a name from matching a longer one that it begins.
    if (static_cast<size_t>(headerNameLength(cursor)) == length &&
        sameLetters(cursor->mpPosition, name, length))
      return cursor->mpPosition + length + 2;
    nextHeaderLine(cursor);
  }
  return nullptr;
}

int32_t headerValueLength(const zHeaderCursor* cursor) {
  const char* valueStart = cursor->mpPosition + headerNameLength(cursor) + 2;
  // The last 2 is the closing CR LF: in "To: bob" the value starts at 4 and the next line at 9,
  // giving 3.
  std::ptrdiff_t length = unfoldedLineAfter(cursor->mpPosition) - valueStart - 2;
  // An empty value can come out negative and counts as 0.
  return length > 0 ? static_cast<int32_t>(length) : 0;
}

const char* bodyStart(zHeaderCursor* cursor) {
  cursor->mpPosition = cursor->mpStart;
  while (!endsHeaderBlock(*cursor->mpPosition)) nextHeaderLine(cursor);
  while (*cursor->mpPosition == '\r' || *cursor->mpPosition == '\n') ++cursor->mpPosition;
  return cursor->mpPosition;
}
