// zHeaderCursor and the reader of a stored message text's header lines: the value of a named
// header line, its length across folded lines, and where the body begins.
#pragma once

#include <cstdint>

// A position in one stored text, with the text's start. The text ends at its first NUL, or
// at mpEnd when that is given (a part of a message, which goes on after it).
struct zHeaderCursor {
  const char* mpStart;
  const char* mpPosition;
  const char* mpEnd = nullptr;
};

// Moves the position to the start of the next unfolded line (a line beginning with a space
// or a tab continues the one before it) and returns it.
const char* nextHeaderLine(zHeaderCursor* cursor);
// Characters from the position up to the first colon of its line or the line's end: no
// search reads past the line it starts on.
int32_t headerNameLength(const zHeaderCursor* cursor);
// The start of the value of the first header line named name (letter case aside, the whole
// name only), or null when the header block has no such line. The position is left on that
// line.
const char* findHeaderValue(zHeaderCursor* cursor, const char* name);
// The length of the value of the header line at the position, folded lines included,
// without the line's final CR LF; never below 0.
int32_t headerValueLength(const zHeaderCursor* cursor);
// The value of the first field named name as its sender wrote it: from after the colon, the
// blanks and line breaks there skipped, through its folded lines, without the last line's
// end; its length in *length. Null when the header block has no such line with a colon.
// The position is left on that line.
const char* findFieldValue(zHeaderCursor* cursor, const char* name, int32_t* length);
// The first character after the empty line that ends the header block; the end of the text
// when there is no such line.
const char* bodyStart(zHeaderCursor* cursor);
