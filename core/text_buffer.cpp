// The growable text buffer and its line model.
#include "core/text_buffer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "core/debug_print.h"
#include "core/decimal.h"
#include "core/limits.h"

namespace {

// Blocks are whole multiples of this, so small edits mostly stay within the block they have.
const int32_t kBlockStep = 256;

bool bytesEqual(const char* a, const char* b, int32_t n, bool caseSensitive) {
  if (caseSensitive) return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
  for (int32_t i = 0; i < n; ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 may be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// The line functions here rest on the NUL after the text: it is the only thing that stops this
// scan in a text without line ends.
const char* textLineEnd(const char* p) {
  while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
  return p;
}

int32_t textLineLength(const char* p) { return static_cast<int32_t>(textLineEnd(p) - p); }

// CR LF counts two bytes, a lone CR or LF one, and the end of the text none.
int32_t textLineLengthWithEnd(const char* p) {
  const char* end = textLineEnd(p);
  int32_t length = static_cast<int32_t>(end - p);
  if (*end == '\r') {
    ++length;
    if (end[1] == '\n') ++length;
  } else if (*end == '\n') {
    ++length;
  }
  return length;
}

// Null comes only when p already stands at the NUL. A last line without a line end is followed by
// an empty line at the NUL: "ab" walks as "ab", then "", then null.
const char* textNextLine(const char* p) {
  if (*p == '\0') return nullptr;
  const char* end = textLineEnd(p);
  if (*end == '\0') return end;
  if (*end == '\n') return end + 1;
  ++end;
  if (*end == '\n') ++end;
  return end;
}

// ---- zMemoryBuffer ----

zMemoryBuffer::zMemoryBuffer() : mActualSize(0), mpData(nullptr) {}

zMemoryBuffer::~zMemoryBuffer() { delete[] mpData; }

int32_t zMemoryBuffer::blockSizeFor(int32_t n) {
  if (n < 0) n = 0;
  if (n > INT32_MAX - kBlockStep) return -1;  // no block of that size can be described
  // The result is above n even when n is a multiple of the step: 255 gives 256, and 256 gives 512.
  return (n / kBlockStep + 1) * kBlockStep;
}

// Sizes the block for n bytes, shrinking it as well as growing it, and returns the size it has
// afterwards. A caller learns of failure by comparing that with what it needs; the old block and
// its bytes then stay, so a failed shrink does no harm.
int32_t zMemoryBuffer::reserve(int32_t n) {
  int32_t want = blockSizeFor(n);
  if (want == mActualSize) return mActualSize;
  char* block = want > 0 ? new (std::nothrow) char[static_cast<size_t>(want)] : nullptr;
  if (block == nullptr) {
    debugPrint("Error new char[%ld] returned NULL", static_cast<long>(want));
    return mActualSize;
  }
  // When shrinking, only the first n bytes survive, so a caller must have moved what it wants to
  // keep below n beforehand.
  int32_t keep = n < mActualSize ? n : mActualSize;
  if (keep > 0) std::memcpy(block, mpData, static_cast<size_t>(keep));
  delete[] mpData;
  mpData = block;
  mActualSize = want;
  return mActualSize;
}

// ---- zBuffer: whole text ----

zBuffer::zBuffer() : mLen(0), mLineCount(-1), mCurrOffset(0), mCurrLine(0), mModified(0) {}

// Reads from the file's current position to its end. mLen counts the NUL, here as everywhere in
// zBuffer, so an empty text has mLen 1, and 0 means there is no block at all.
zBuffer::zBuffer(FILE* file) : zBuffer() {
  long start = std::ftell(file);
  long end = start;
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
  // A file that cannot be measured, or is too large for the 32-bit sizes, is read as an empty
  // text.
  if (end < start || end - start > INT32_MAX - 2 * kBlockStep) end = start;
  int32_t expected = static_cast<int32_t>(end - start);
  if (reserve(expected + 1) < expected + 1) expected = 0;
  // After a failed reserve, expected is 0 and this asks for the smallest block, enough for the
  // NUL.
  reserve(expected + 1);
  if (start >= 0) std::fseek(file, start, SEEK_SET);
  homeCursor();
  int32_t count = 0;
  if (mpData != nullptr) {
    // The block was sized for the file as it was measured; a file that grew meanwhile is
    // cut there rather than written past the block.
    count = static_cast<int32_t>(std::fread(mpData, 1, static_cast<size_t>(expected), file));
    mpData[count] = '\0';
    mLen = count + 1;
  }
  mModified = 0;
  mLineCount = -1;
}

void zBuffer::homeCursor() {
  mCurrOffset = 0;
  mCurrLine = 0;
}

// The text must not point into this buffer, since reserve may free the block before the copy. A
// text that is too long, or that finds no memory, leaves the buffer empty rather than cut.
void zBuffer::init(const char* text) {
  if (text == nullptr) {
    debugPrint("Error zBuffer::init(NULL)");
    text = "";
  }
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT32_MAX - 2 * kBlockStep)) length = 0;
  int32_t wanted = static_cast<int32_t>(length) + 1;
  if (reserve(wanted) < wanted) {
    // No room for the text: keep an empty one in whatever block there is.
    wanted = 1;
    length = 0;
    if (mActualSize < 1) reserve(0);
  }
  if (mpData != nullptr) {
    std::memcpy(mpData, text, length);
    mpData[length] = '\0';
    mLen = wanted;
  } else {
    // Without even the smallest block mLen is 0 and mpData null, the state the editing and line
    // methods test for.
    mLen = 0;
  }
  homeCursor();
  mModified = 0;
  mLineCount = -1;
}

// Frees the block before asking for a new one, unlike init alone, which holds both for a moment.
// The pointer and size must be cleared first, or reserve would copy from and free the old block
// again.
void zBuffer::reset() {
  delete[] mpData;
  mpData = nullptr;
  mActualSize = 0;
  init("");
}

int zBuffer::writeTo(FILE* file) {
  // The NUL is not written, and an empty text succeeds without a write. mModified is cleared only
  // once all bytes were taken.
  if (mLen > 1 &&
      std::fwrite(mpData, 1, static_cast<size_t>(mLen - 1), file) != static_cast<size_t>(mLen - 1))
    return 0;
  mModified = 0;
  return 1;
}

// Counts line ends plus one, so "" gives 1 and both "a\r\nb" and "a\r\n" give 2. The result is
// kept until an edit sets mLineCount back to -1.
int32_t zBuffer::lineCount() {
  if (mLineCount != -1) return mLineCount;
  int32_t count = 0;
  if (mpData != nullptr) {
    const char* p = mpData;
    for (;;) {
      const char* end = textLineEnd(p);
      if (*end == '\0') break;
      ++count;
      p = end + 1;
      // Without this step a CR LF pair would count as two line ends.
      if (*end == '\r' && *p == '\n') ++p;
    }
  }
  mLineCount = count + 1;
  return mLineCount;
}

void zBuffer::dump(int withText) {
  debugPrint("zMemoryBuffer::");
  debugPrint("this=%p  ", static_cast<void*>(this));
  debugPrint("mActualSize=%ld mpData=%p ", static_cast<long>(mActualSize),
             static_cast<void*>(mpData));
  std::printf("mCurrOffset=%ld  ", static_cast<long>(mCurrOffset));
  std::printf("mLen  =%ld\n", static_cast<long>(mLen));
  if (withText != 0 && mpData != nullptr) {
    for (int32_t i = 0; i < mLen; ++i) {
      char c = mpData[i];
      if (c == '\r')
        std::printf("\\r");
      else if (c == '\n')
        std::printf("\\n");
      else
        std::printf("%c", c);
    }
    std::printf("\n\n");
  }
}

// ---- zBuffer: byte offsets ----

void zBuffer::keepCursorValid(int32_t offset) {
  // An edit before the cursor moves line starts under it. So may one at the cursor unless
  // an LF precedes it: a CR there may join an LF that arrives, and a cursor on the empty
  // line at the NUL stops being a line start once text follows. Start again from line 0.
  bool atJoinableStart = offset == mCurrOffset && offset > 0 && mpData[offset - 1] != '\n';
  if (offset < mCurrOffset || atJoinableStart || mCurrOffset > mLen - 1) homeCursor();
}

// Makes room for n bytes before offset; mLen - 1, just before the NUL, is the last place allowed.
// The gap still holds old bytes, so the caller must fill it, and must set mModified itself.
int zBuffer::openGap(int32_t offset, int32_t n) {
  if (mpData == nullptr || n < 0 || offset < 0 || offset > mLen - 1) return 0;
  // Written as a subtraction so that the check cannot overflow, where mLen + n could.
  if (n > INT32_MAX - 2 * kBlockStep - mLen) return 0;
  int32_t newLen = mLen + n;
  if (reserve(newLen) < newLen) return 0;
  // The length moved runs to mLen, so the NUL travels with the tail.
  std::memmove(mpData + offset + n, mpData + offset, static_cast<size_t>(mLen - offset));
  mLen = newLen;
  mLineCount = -1;
  keepCursorValid(offset);
  return 1;
}

// The data must lie outside this buffer, because openGap may replace the block before the copy.
int zBuffer::insertBytesAt(int32_t offset, const char* data, int32_t n) {
  if (data == nullptr || !openGap(offset, n)) return 0;
  std::memcpy(mpData + offset, data, static_cast<size_t>(n));
  mModified = 1;
  return 1;
}

int zBuffer::removeBytes(int32_t offset, int32_t n) {
  if (mpData == nullptr || offset < 0 || n <= 0 || offset >= mLen - 1) return 1;
  // In "abcdef" (mLen 7), removing 10 bytes from offset 4 becomes removing 2. The subtraction also
  // avoids an overflow of offset + n.
  if (n > mLen - 1 - offset) n = mLen - 1 - offset;  // the NUL always stays
  // The tail has to close up before reserve runs, since a smaller block keeps only the first mLen
  // - n bytes.
  std::memmove(mpData + offset, mpData + offset + n, static_cast<size_t>(mLen - offset - n));
  reserve(mLen - n);
  mLen -= n;
  mLineCount = -1;
  keepCursorValid(offset);
  return 1;
}

// ---- zBuffer: lines and cursor ----

int32_t zBuffer::lineOffset(int32_t line) {
  if (mpData == nullptr || line < 0) return -1;
  // The cursor only walks forward, so asking for rising line numbers is cheap while any step back
  // walks again from the top.
  if (line < mCurrLine) homeCursor();
  while (mCurrLine < line) {
    const char* next = textNextLine(mpData + mCurrOffset);
    // For a line past the end the cursor stays on the last line reached, which is still a true
    // pair of line and offset.
    if (next == nullptr) return -1;
    mCurrOffset = static_cast<int32_t>(next - mpData);
    ++mCurrLine;
  }
  return mCurrOffset;
}

// Steps the shared cursor on by one line, so a walk begins with lineOffset and must not edit on
// the way. At the end it returns null and leaves *length as it was.
const char* zBuffer::nextLine(int32_t* length) {
  if (mpData == nullptr) return nullptr;
  const char* next = textNextLine(mpData + mCurrOffset);
  if (next == nullptr) return nullptr;
  *length = textLineLength(next);
  mCurrOffset = static_cast<int32_t>(next - mpData);
  ++mCurrLine;
  return next;
}

void zBuffer::lineColumnOf(int32_t offset, int32_t* line, int32_t* column) {
  *line = 0;
  *column = 0;
  if (mpData == nullptr || offset <= 0) return;
  // Offsets past the text are taken as that of the NUL.
  if (offset > mLen - 1) offset = mLen - 1;
  const char* start = mpData;
  int32_t index = 0;
  for (;;) {
    const char* next = textNextLine(start);
    if (next == nullptr || next - mpData > offset) break;
    start = next;
    ++index;
  }
  *line = index;
  *column = offset - static_cast<int32_t>(start - mpData);
}

// Brings the caller's column into 0 to the line's length, and writes it back. When there is no
// such line it returns -1 and the column stays as given.
int32_t zBuffer::clampedPosition(int32_t line, int32_t* column) {
  int32_t start = lineOffset(line);
  if (start < 0) return -1;
  int32_t length = textLineLength(mpData + start);
  if (*column > length) *column = length;
  if (*column < 0) *column = 0;
  return start;
}

// ---- zBuffer: editing by line and column ----

int zBuffer::insertChars(int32_t line, int32_t column, const char* text) {
  if (text == nullptr) {
    debugPrint("Error zBuffer::insertChars(NULL)");
    return 0;
  }
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT32_MAX)) return 0;
  return insertBytes(line, column, text, static_cast<int32_t>(length));
}

int zBuffer::insertBytes(int32_t line, int32_t column, const char* data, int32_t n) {
  if (n <= 0 || data == nullptr) return 0;
  if (column < 0) column = 0;
  int32_t start = lineOffset(line);
  if (start < 0) return 0;
  int32_t length = textLineLength(mpData + start);
  // Column 5 on the line "ab" puts three blanks and then the data after the "b", ahead of the line
  // end, so the bytes land on the column asked for.
  if (length < column) return insertPadded(start + length, column - length, data, n);
  return insertBytesAt(start + column, data, n);
}

int zBuffer::insertPadded(int32_t offset, int32_t blanks, const char* data, int32_t n) {
  // One gap for the blanks and the bytes together, so that either all of it goes in or none.
  if (blanks > INT32_MAX - n || !openGap(offset, blanks + n)) return 0;
  // openGap may have moved the block, so addresses are taken from mpData afresh after it.
  std::memset(mpData + offset, ' ', static_cast<size_t>(blanks));
  std::memcpy(mpData + offset + blanks, data, static_cast<size_t>(n));
  mModified = 1;
  return 1;
}

// Neither checks text for null nor where offset lies within a line; the callers see to both. Text
// and line end share one gap, so no line goes in without its end.
int zBuffer::insertLineAt(int32_t offset, const char* text) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT32_MAX - 2) || !openGap(offset, static_cast<int32_t>(length) + 2))
    return 0;
  std::memcpy(mpData + offset, text, length);
  std::memcpy(mpData + offset + length, "\r\n", 2);
  mModified = 1;
  return 1;
}

int zBuffer::insertRepeated(int32_t line, int32_t column, char ch, int32_t n) {
  if (n <= 0) return 0;
  // The run is built apart so that it goes in as a single insertion, with insertBytes's padding
  // and all-or-nothing result.
  char* run = new (std::nothrow) char[static_cast<size_t>(n)];
  if (run == nullptr) return 0;
  std::memset(run, ch, static_cast<size_t>(n));
  int result = insertBytes(line, column, run, n);
  delete[] run;
  return result;
}

int zBuffer::changeChars(int32_t line, int32_t column, const char* text) {
  if (text == nullptr) {
    debugPrint("Error zBuffer::changeChars(NULL)");
    return 0;
  }
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(INT32_MAX)) return 0;
  return changeBytes(line, column, text, static_cast<int32_t>(length));
}

int zBuffer::changeBytes(int32_t line, int32_t column, const char* data, int32_t n) {
  if (data == nullptr) {
    debugPrint("Error zBuffer::changeChars(NULL)");
    return 0;
  }
  int32_t start = lineOffset(line);
  // -1 tells a missing line from 0, which means that nothing was changed.
  if (start < 0) return -1;
  if (n <= 0) return 0;
  if (column < 0) column = 0;
  int32_t length = textLineLength(mpData + start);
  // The bytes overwrite the line from column; what runs past its end is added at the end
  // (after blanks up to column), so the change never reaches the terminator, the next line or
  // the NUL. The addition comes first: when it cannot be made, nothing is changed.
  int32_t inPlace = column < length ? (length - column < n ? length - column : n) : 0;
  // On the line "abcd", writing "XYZ" at column 2 overwrites "cd" with "XY" and adds "Z" at the
  // end, giving "abXYZ". At column 6 nothing is in place: two blanks and all of "XYZ" are added.
  if (inPlace < n &&
      !insertPadded(start + length, column > length ? column - length : 0, data + inPlace, n - inPlace))
    return 0;
  if (inPlace > 0) {
    // Uses offsets rather than a saved pointer, because insertPadded may have moved the block.
    std::memcpy(mpData + start + column, data, static_cast<size_t>(inPlace));
    mLineCount = -1;  // the new bytes may hold line ends
    keepCursorValid(start + column);
  }
  mModified = 1;
  return 1;
}

void zBuffer::deleteChars(int32_t line, int32_t column, int32_t n) {
  if (n <= 0) return;
  if (column < 0) column = 0;
  int32_t start = lineOffset(line);
  if (start < 0) return;
  // Line-end bytes count towards n: two bytes from column 2 of "ab\r\ncd" leave "abcd", one line.
  removeBytes(start + column, n);
  mModified = 1;
}

void zBuffer::insertLine(int32_t line, const char* text) {
  if (text == nullptr) return;
  int32_t start = lineOffset(line);
  if (start < 0) return;
  insertLineAt(start, text);
}

void zBuffer::appendLine(const char* text) {
  if (text == nullptr || mpData == nullptr) return;
  // mLen - 1 is the offset of the NUL, so the line goes in as the last bytes of the text.
  insertLineAt(mLen - 1, text);
}

void zBuffer::deleteLine(int32_t line) {
  int32_t start = lineOffset(line);
  if (start < 0) return;
  // The line end goes too, so the following line takes this number. A last line without a line end
  // just becomes empty.
  deleteChars(line, 0, textLineLengthWithEnd(mpData + start));
}

// ---- zBuffer: searches ----

int32_t zBuffer::findLine(const char* text, int32_t fromLine, int32_t n) {
  if (text == nullptr) return -1;
  // An n of -1 stands for the whole of text; otherwise text needs no NUL.
  if (n == -1) n = static_cast<int32_t>(std::strlen(text));
  int32_t start = lineOffset(fromLine);
  if (start < 0) return -1;
  const char* p = mpData + start;
  int32_t length = textLineLength(p);
  for (;;) {
    // Only a whole line matches, ignoring case. Comparing the lengths first keeps bytesEqual
    // within both texts, and the cursor is left on the line found.
    if (length == n && bytesEqual(p, text, n, false)) return mCurrLine;
    p = nextLine(&length);
    if (p == nullptr) return -1;
  }
}

int32_t zBuffer::findForward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                             int caseSensitive) {
  int32_t start = clampedPosition(*line, column);
  if (start < 0 || n <= 0 || pattern == nullptr) return -1;
  int32_t textLength = mLen - 1;
  // The search includes the starting position, so a caller looking for the next match must first
  // move the column on. Bytes are compared across line ends, so a pattern may span lines. A
  // pattern longer than the text makes the bound negative and the loop does not run.
  for (int32_t at = start + *column; at <= textLength - n; ++at) {
    if (bytesEqual(mpData + at, pattern, n, caseSensitive != 0)) {
      lineColumnOf(at, line, column);
      return at;
    }
  }
  return -1;
}

int32_t zBuffer::findBackward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                              int caseSensitive) {
  int32_t start = clampedPosition(*line, column);
  if (start < 0 || n <= 0 || pattern == nullptr) return -1;
  int32_t textLength = mLen - 1;
  for (int32_t at = start + *column; at >= 0; --at) {
    // Positions too near the end to hold the pattern are passed over, so a search may begin at the
    // very end of the text.
    if (at > textLength - n) continue;
    if (bytesEqual(mpData + at, pattern, n, caseSensitive != 0)) {
      lineColumnOf(at, line, column);
      return at;
    }
  }
  return -1;
}

int32_t zBuffer::matchForward(int32_t* line, int32_t* column, char nestChar, char matchChar) {
  int32_t start = clampedPosition(*line, column);
  if (start < 0) return -1;
  int32_t depth = 1;
  // The character at the position is the one already counted in depth, so the scan starts after
  // it. From column 0 of "(a(b)c)" depth goes to 2 at offset 2, 1 at 4 and 0 at 6, which is
  // returned. nestChar is tested first, so the two characters must differ.
  for (int32_t at = start + *column + 1; at < mLen - 1; ++at) {
    if (mpData[at] == nestChar) {
      ++depth;
    } else if (mpData[at] == matchChar && --depth == 0) {
      lineColumnOf(at, line, column);
      return at;
    }
  }
  return -1;
}

int32_t zBuffer::matchBackward(int32_t* line, int32_t* column, char nestChar, char matchChar) {
  int32_t start = clampedPosition(*line, column);
  if (start < 0) return -1;
  int32_t depth = 1;
  // The mirror of matchForward: from the last ")" of "(a(b)c)", with ")" as nestChar, depth goes
  // to 2 at offset 4, 1 at 2 and 0 at 0.
  for (int32_t at = start + *column - 1; at >= 0; --at) {
    if (mpData[at] == nestChar) {
      ++depth;
    } else if (mpData[at] == matchChar && --depth == 0) {
      lineColumnOf(at, line, column);
      return at;
    }
  }
  return -1;
}

// ---- zBuffer: key=value lines ----

int32_t zBuffer::findKey(const char* key, int32_t* lineLength) {
  if (key == nullptr) return -1;
  int32_t keyLength = static_cast<int32_t>(std::strlen(key));
  int32_t start = lineOffset(0);
  if (start < 0) return -1;
  const char* p = mpData + start;
  int32_t length = textLineLength(p);
  for (;;) {
    // The "=" must follow the key directly, so "port" does not match "ports=1". The length test
    // keeps both reads within the line. Case counts, and the first line with the key wins.
    if (length > keyLength && p[keyLength] == '=' &&
        std::memcmp(p, key, static_cast<size_t>(keyLength)) == 0) {
      *lineLength = length;
      return mCurrLine;
    }
    p = nextLine(&length);
    if (p == nullptr) return -1;
  }
}

const char* zBuffer::findValue(const char* key, int32_t* valueLength) {
  int32_t lineLength = 0;
  int32_t line = findKey(key, &lineLength);
  if (line < 0) return nullptr;
  int32_t keyLength = static_cast<int32_t>(std::strlen(key));
  *valueLength = lineLength - keyLength - 1;
  // Relies on findKey having left the cursor on the line it found. For "port=110" the line has 8
  // bytes and the key 4, so the value is the 3 bytes from offset 5. It points into the block,
  // without a NUL after it, and any edit may make it stale.
  return mpData + mCurrOffset + keyLength + 1;
}

// The destination needs max + 1 bytes, for the NUL. The full length of the value is returned, so a
// result above max means that the copy was cut.
int32_t zBuffer::getValue(const char* key, char* destination, int32_t max) {
  if (max < 0) max = 0;
  int32_t valueLength = 0;
  const char* value = findValue(key, &valueLength);
  if (value == nullptr) {
    destination[0] = '\0';
    return 0;
  }
  int32_t copy = valueLength < max ? valueLength : max;
  std::memcpy(destination, value, static_cast<size_t>(copy));
  destination[copy] = '\0';
  return valueLength;
}

long zBuffer::getLongValue(const char* key) {
  int32_t valueLength = 0;
  const char* value = findValue(key, &valueLength);
  // A missing key gives -1, the same as a stored -1.
  if (value == nullptr) return -1;
  // The value is not NUL-terminated: the number is read from the value alone, never from
  // the line after it. It is held to the range of a long, as a long conversion holds it.
  int64_t number = decimalPrefix(value, static_cast<size_t>(valueLength));
  return static_cast<long>(std::clamp<int64_t>(number, LONG_MIN, LONG_MAX));
}

// Line must end with its own line end: the old line is pushed down to index + 1 and deleted there,
// so the key keeps its place among the lines.
void zBuffer::setInsertedValueLine(const char* key, const char* line, int32_t length) {
  int32_t lineLength = 0;
  int32_t index = findKey(key, &lineLength);
  if (index < 0) {
    insertBytes(1, 0, line, length);
    return;
  }
  // The new line goes in before the old one goes, so that without memory for it the old
  // value stays.
  if (insertBytes(index, 0, line, length)) deleteLine(index + 1);
}

void zBuffer::setValue(const char* key, const char* value, int32_t n) {
  if (key == nullptr || value == nullptr || n < 0) return;
  char line[WORK_AREA_SIZE];
  // At most n bytes of value are read, fewer if a NUL comes first, so it need not be terminated.
  int length = std::snprintf(line, sizeof line, "%s=%.*s\r\n", key, static_cast<int>(n), value);
  if (length < 0 || length >= WORK_AREA_SIZE) return;  // a line that does not fit is refused
  setInsertedValueLine(key, line, length);
}

void zBuffer::setLongValue(const char* key, long number) {
  if (key == nullptr) return;
  char line[WORK_AREA_SIZE];
  int length = std::snprintf(line, sizeof line, "%s=%ld\r\n", key, number);
  // snprintf returns the length the whole line would have had, so a result of WORK_AREA_SIZE or
  // more means it was cut, and the old value is left standing.
  if (length < 0 || length >= WORK_AREA_SIZE) return;
  setInsertedValueLine(key, line, length);
}
