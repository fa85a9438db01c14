// The summary lines of a mailbox's unacknowledged mail: zSummaryLines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winapi.h"

// The longest value a summary line holds, in bytes as sent: both lines always fit the work
// area.
const int32_t SUMMARY_VALUE_MAX = 1000;

// The summary of a fetched header text as zSummaryLines::add takes it: " From: " and the
// value of the first From field, " Subject: " and that of the first Subject field
// (findFieldValue in core/header_parser.h), each as sent, unfolded onto its one line (the
// line breaks taken out, the blanks kept) and cut to SUMMARY_VALUE_MAX bytes; "Unknown" and
// "None" for a field the header lacks. Into out, HEADER_SUMMARY_SIZE bytes; returns the
// length.
const int32_t HEADER_SUMMARY_SIZE = 2 * SUMMARY_VALUE_MAX + 32;
int32_t headerSummary(const char* text, char* out);

// The text the user reads of one summary line (" From: " or " Subject: " and the field's
// value as sent): the label as it is, the value decoded (core/header_text.h). Into out,
// capacity WCHARs with the terminating zero; returns the length.
int32_t summaryLineText(const char* line, int32_t length, WCHAR* out, int32_t capacity);

// Summaries of two lines each (" From: ...\n Subject: ...\n"), held oldest first in one block
// and read newest first. Adding one costs amortised constant time: the text and the starts
// are appended, the oldest are let go by moving a start mark, and the block is compacted only
// when the dead part is larger than the live one.
class zSummaryLines {
 public:
  explicit zSummaryLines(uint32_t budget);
  ~zSummaryLines();
  zSummaryLines(const zSummaryLines&) = delete;
  zSummaryLines& operator=(const zSummaryLines&) = delete;

  // Adds one summary of two LF-ended lines as the newest; past the budget the oldest whole
  // summaries go (the newest always stays). 0, with nothing changed, without memory.
  int add(const char* text, int32_t length);
  // Line index counted from the newest summary's first line. Past the last line comes one
  // empty line (length 0), then null.
  const char* line(int32_t index, int32_t* length) const;
  void clear();

  int32_t count() const { return mEnd - mFirst; }
  size_t heldBytes() const { return mTextEnd - mTextStart; }

 private:
  // Room for n more bytes of text and one more start; false without memory.
  bool makeRoom(size_t n);

  uint32_t mBudget;
  char* mpText = nullptr;
  size_t mTextSize = 0;
  size_t mTextStart = 0;
  size_t mTextEnd = 0;
  // Offsets in mpText of the summaries mFirst..mEnd-1, oldest first.
  size_t* mpStarts = nullptr;
  int32_t mStartsSize = 0;
  int32_t mFirst = 0;
  int32_t mEnd = 0;
};
