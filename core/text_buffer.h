// The growable text buffer: a heap block sized in 256-byte steps (zMemoryBuffer) holding one
// NUL-terminated text with line, cursor, search and key=value access (zBuffer).
#pragma once

#include <cstdint>
#include <cstdio>

// Text functions on a NUL-terminated text. A line ends at the first CR, LF or NUL; CR LF,
// a lone CR and a lone LF are terminators, and LF CR is two of them.
const char* textLineEnd(const char* p);
int32_t textLineLength(const char* p);
int32_t textLineLengthWithEnd(const char* p);
// The start of the line after p; the NUL itself when p's line ends the text without a
// terminator (an empty last line); null when p stands on the NUL.
const char* textNextLine(const char* p);

// Results. The operations follow three rules; the line by each declaration gives its own
// results, and where it differs from these, says so:
//  - An edit (int) returns 1 when it made the whole change, 0 when it made none: there was no
//    memory for it, or its arguments name nothing to do (a null text, a count of 0 or less, a
//    line the text does not have, an offset outside the text). After a 0 the text, its length
//    and its block are exactly as before. Two edits differ, as the buffer has always had
//    them: removeBytes returns 1 whatever it removed (nothing, for arguments outside the
//    text), and changeChars and changeBytes return -1 for a line the text does not have.
//  - A lookup (int32_t offset, line or length) returns -1 for "none" (a pointer: null) and
//    leaves the text as it is; it may move the cursor, which always stays on a line start.
//  - The void line edits (deleteChars, insertLine, appendLine, deleteLine, setValue,
//    setLongValue) leave the text as it was on the arguments above and without memory.
// A failed allocation never ends the program: reserve keeps the old block, and the edit that
// needed the new one returns 0. The buffer is used on the program's one thread only.

class zMemoryBuffer {
 public:
  zMemoryBuffer();
  ~zMemoryBuffer();
  zMemoryBuffer(const zMemoryBuffer&) = delete;
  zMemoryBuffer& operator=(const zMemoryBuffer&) = delete;

  // (n / 256 + 1) * 256; -1 for a size no block can have.
  virtual int32_t blockSizeFor(int32_t n);
  // Makes the block blockSizeFor(n) bytes, keeping the first min(n, old size) bytes; on an
  // allocation failure the old block stays. Returns the block size after the call.
  int32_t reserve(int32_t n);

  int32_t mActualSize;
  char* mpData;
};

class zBuffer final : public zMemoryBuffer {
 public:
  zBuffer();
  // Reads the file from its current position to its end; without memory for it, the empty
  // text.
  explicit zBuffer(FILE* file);

  // Replaces the text by a copy of text (null counts as ""); without memory, the empty text.
  void init(const char* text);
  // Frees the block and makes the empty text in a fresh one.
  void reset();
  void dump(int withText);

  // Byte offsets. offset is at most mLen - 1 (the NUL); n bytes of data.
  virtual int insertBytesAt(int32_t offset, const char* data, int32_t n);  // 1 or 0
  // Opens n bytes at offset, their contents undefined until the caller fills them.
  virtual int openGap(int32_t offset, int32_t n);  // 1 or 0
  // Removes what of [offset, offset + n) lies before the NUL.
  virtual int removeBytes(int32_t offset, int32_t n);  // always 1
  // Writes the text without its NUL; clears mModified when every byte was written.
  virtual int writeTo(FILE* file);  // 1, or 0 when a write failed
  virtual int32_t lineCount();      // at least 1

  int32_t lineOffset(int32_t line);           // the line's offset, or -1; moves the cursor
  const char* nextLine(int32_t* length);      // the line after the cursor's, or null
  void lineColumnOf(int32_t offset, int32_t* line, int32_t* column);  // never fails

  // Editing by line and column; a column past the line's end is reached with blanks.
  int insertChars(int32_t line, int32_t column, const char* text);           // 1 or 0
  int insertBytes(int32_t line, int32_t column, const char* data, int32_t n);  // 1 or 0
  int insertRepeated(int32_t line, int32_t column, char ch, int32_t n);      // 1 or 0
  int changeChars(int32_t line, int32_t column, const char* text);           // 1, 0 or -1
  int changeBytes(int32_t line, int32_t column, const char* data, int32_t n);  // 1, 0 or -1
  void deleteChars(int32_t line, int32_t column, int32_t n);
  void insertLine(int32_t line, const char* text);  // text and CR LF before the line
  void appendLine(const char* text);                // text and CR LF at the end
  void deleteLine(int32_t line);                    // the line with its terminator

  // Searches: the offset found, or -1; line and column are set to the position found.
  int32_t findLine(const char* text, int32_t fromLine, int32_t n);  // a line index, or -1
  int32_t findForward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                      int caseSensitive);
  int32_t findBackward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                       int caseSensitive);
  int32_t matchForward(int32_t* line, int32_t* column, char nestChar, char matchChar);
  int32_t matchBackward(int32_t* line, int32_t* column, char nestChar, char matchChar);

  // key=value lines.
  int32_t findKey(const char* key, int32_t* lineLength);        // a line index, or -1
  const char* findValue(const char* key, int32_t* valueLength);  // not NUL-terminated; or null
  // Copies at most max bytes and a NUL; the whole value's length, 0 when absent.
  int32_t getValue(const char* key, char* destination, int32_t max);
  long getLongValue(const char* key);  // the number at the value's start (core/decimal.h); -1 when absent
  // Replaces the key's line, or inserts it after line 0 (none on the empty text); a line
  // over 2047 bytes is refused.
  void setValue(const char* key, const char* value, int32_t n);
  void setLongValue(const char* key, long number);

  int32_t mLen;
  int32_t mLineCount;
  int32_t mCurrOffset;
  int32_t mCurrLine;
  uint8_t mModified;

 private:
  void homeCursor();
  // Keeps the cursor on a line start after the text changed at offset.
  void keepCursorValid(int32_t offset);
  // The start of the line and column given, with the column clamped to the line; -1 when
  // the text has no such line.
  int32_t clampedPosition(int32_t line, int32_t* column);
  // blanks blanks and then n bytes of data at offset, in one gap: 1, or 0 with nothing added.
  int insertPadded(int32_t offset, int32_t blanks, const char* data, int32_t n);
  // text and CR LF at offset, in one gap: 1, or 0 with nothing added.
  int insertLineAt(int32_t offset, const char* text);
  void setInsertedValueLine(const char* key, const char* line, int32_t length);
};
