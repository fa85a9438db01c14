// Reading a stored message text's header lines.
#include "core/header_parser.h"

#include <cstddef>
#include <cstring>

namespace {

bool atTextEnd(const zHeaderCursor* cursor, const char* p) { return p == cursor->mpEnd || *p == '\0'; }

bool endsLine(const zHeaderCursor* cursor, const char* p) {
  return atTextEnd(cursor, p) || *p == '\r' || *p == '\n';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* unfoldedLineAfter(const zHeaderCursor* cursor, const char* p) {
  do {
    while (!endsLine(cursor, p)) ++p;
    if (!atTextEnd(cursor, p) && *p == '\r') ++p;
    if (!atTextEnd(cursor, p) && *p == '\n') ++p;
  } while (!atTextEnd(cursor, p) && isBlank(*p));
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
const char* valueStart(const zHeaderCursor* cursor, const char* p, int32_t nameLength) {
  for (int32_t i = 0; i < nameLength + 2; ++i, ++p)
    if (atTextEnd(cursor, p)) break;
  return p;
}

}  // namespace

const char* nextHeaderLine(zHeaderCursor* cursor) {
  cursor->mpPosition = unfoldedLineAfter(cursor, cursor->mpPosition);
  return cursor->mpPosition;
}

int32_t headerNameLength(const zHeaderCursor* cursor) {
  const char* p = cursor->mpPosition;
  const char* end = p;
  while (!endsLine(cursor, end) && *end != ':') ++end;
  return static_cast<int32_t>(end - p);
}

const char* findHeaderValue(zHeaderCursor* cursor, const char* name) {
  size_t length = std::strlen(name);
  cursor->mpPosition = cursor->mpStart;
  while (!endsLine(cursor, cursor->mpPosition)) {
    // A line is named only up to its colon, or whole when it ends the text unfinished.
    const char* p = cursor->mpPosition;
    if (static_cast<size_t>(headerNameLength(cursor)) == length &&
        (atTextEnd(cursor, p + length) || p[length] == ':') && sameLetters(p, name, length))
      return valueStart(cursor, cursor->mpPosition, static_cast<int32_t>(length));
    nextHeaderLine(cursor);
  }
  return nullptr;
}

int32_t headerValueLength(const zHeaderCursor* cursor) {
  const char* value = valueStart(cursor, cursor->mpPosition, headerNameLength(cursor));
  std::ptrdiff_t length = unfoldedLineAfter(cursor, cursor->mpPosition) - value - 2;
  return length > 0 ? static_cast<int32_t>(length) : 0;
}

const char* findFieldValue(zHeaderCursor* cursor, const char* name, int32_t* length) {
  if (findHeaderValue(cursor, name) == nullptr) return nullptr;
  const char* line = cursor->mpPosition;
  const char* value = line + headerNameLength(cursor);
  if (atTextEnd(cursor, value)) return nullptr;
  const char* end = unfoldedLineAfter(cursor, line);
  // The only line breaks within a line are those of its folds, so only its last is taken off.
  if (end > value && end[-1] == '\n') --end;
  if (end > value && end[-1] == '\r') --end;
  ++value;
  while (value < end && (isBlank(*value) || *value == '\r' || *value == '\n')) ++value;
  *length = static_cast<int32_t>(end - value);
  return value;
}

const char* bodyStart(zHeaderCursor* cursor) {
  cursor->mpPosition = cursor->mpStart;
  while (!endsLine(cursor, cursor->mpPosition)) nextHeaderLine(cursor);
  while (!atTextEnd(cursor, cursor->mpPosition) &&
         (*cursor->mpPosition == '\r' || *cursor->mpPosition == '\n'))
    ++cursor->mpPosition;
  return cursor->mpPosition;
}
