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

class zMemoryBuffer {
 public:
  zMemoryBuffer();
  ~zMemoryBuffer();
  zMemoryBuffer(const zMemoryBuffer&) = delete;
  zMemoryBuffer& operator=(const zMemoryBuffer&) = delete;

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
  // Reads the file from its current position to its end.
  explicit zBuffer(FILE* file);

  void init(const char* text);
  void reset();
  void dump(int withText);

  virtual int insertBytesAt(int32_t offset, const char* data, int32_t n);
  virtual int openGap(int32_t offset, int32_t n);
  virtual int removeBytes(int32_t offset, int32_t n);
  virtual int writeTo(FILE* file);
  virtual int32_t lineCount();

  int32_t lineOffset(int32_t line);
  const char* nextLine(int32_t* length);
  void lineColumnOf(int32_t offset, int32_t* line, int32_t* column);

  int insertChars(int32_t line, int32_t column, const char* text);
  int insertBytes(int32_t line, int32_t column, const char* data, int32_t n);
  int insertRepeated(int32_t line, int32_t column, char ch, int32_t n);
  int changeChars(int32_t line, int32_t column, const char* text);
  int changeBytes(int32_t line, int32_t column, const char* data, int32_t n);
  void deleteChars(int32_t line, int32_t column, int32_t n);
  void insertLine(int32_t line, const char* text);
  void appendLine(const char* text);
  void deleteLine(int32_t line);

  int32_t findLine(const char* text, int32_t fromLine, int32_t n);
  int32_t findForward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                      int caseSensitive);
  int32_t findBackward(int32_t* line, int32_t* column, const char* pattern, int32_t n,
                       int caseSensitive);
  int32_t matchForward(int32_t* line, int32_t* column, char nestChar, char matchChar);
  int32_t matchBackward(int32_t* line, int32_t* column, char nestChar, char matchChar);

  int32_t findKey(const char* key, int32_t* lineLength);
  const char* findValue(const char* key, int32_t* valueLength);
  int32_t getValue(const char* key, char* destination, int32_t max);
  long getLongValue(const char* key);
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
  void setInsertedValueLine(const char* key, const char* line, int32_t length);
};
