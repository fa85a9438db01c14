// The summary lines: appended oldest first, read newest first, trimmed to their budget.
#include "core/summary_lines.h"

#include <cstring>
#include <new>

#include "core/header_parser.h"
#include "core/header_text.h"
#include "core/wide_text.h"

namespace {

// Appends " label: " and the value unfolded and cut, then the line's LF.
void appendSummaryLine(const char* label, const char* value, int32_t length, char* out, int32_t* at) {
  // `at` is the caller's running offset into `out`, so consecutive lines pack one behind another.
  // No NUL is written: the text is known by its length alone.
  auto put = [&](char c) { out[(*at)++] = c; };
  put(' ');
  for (const char* p = label; *p != '\0'; ++p) put(*p);
  put(':');
  put(' ');
  int32_t kept = 0;
  // The cut counts the bytes kept, not those read, so the line breaks of a folded value use up
  // none of SUMMARY_VALUE_MAX.
  for (int32_t i = 0; i < length && kept < SUMMARY_VALUE_MAX; ++i) {
    // A break left in the value would end the line early, and zSummaryLines::line tells the two
    // lines of a summary apart by their LFs.
    if (value[i] == '\r' || value[i] == '\n') continue;
    put(value[i]);
    ++kept;
  }
  put('\n');
}

void appendSummaryField(zHeaderCursor* cursor, const char* name, const char* label, const char* missing,
                        char* out, int32_t* at) {
  int32_t length = 0;
  const char* value = findFieldValue(cursor, name, &length);
  if (value == nullptr) {
    value = missing;
    length = static_cast<int32_t>(std::strlen(missing));
  }
  appendSummaryLine(label, value, length, out, at);
}

}  // namespace

int32_t headerSummary(const char* text, char* out) {
  // One cursor serves both lookups. At most 7 + 1000 + 1 bytes go out for From and 10 + 1000 + 1
  // for Subject, 2019 in all, which fits the 2032 of HEADER_SUMMARY_SIZE.
  zHeaderCursor cursor = {text, text};
  int32_t length = 0;
  appendSummaryField(&cursor, "from", "From", "Unknown", out, &length);
  appendSummaryField(&cursor, "subject", "Subject", "None", out, &length);
  return length;
}

int32_t summaryLineText(const char* line, int32_t length, WCHAR* out, int32_t capacity) {
  zWideText text(out, capacity);
  int32_t label = 0;
  while (label < length && line[label] != ':') ++label;
  // For " From: Ann" the colon is at 5, so the label ends at 6, and at 7 with the blank after it;
  // "Ann" is what gets decoded. A line without a colon has no label, and all of it after its
  // leading blanks is decoded.
  label = label < length ? label + 1 : 0;
  while (label < length && line[label] == ' ') ++label;
  for (int32_t i = 0; i < label; ++i) text.put(static_cast<unsigned char>(line[i]));
  if (text.mFull) return text.finish();
  text.mLength += decodeHeaderText(line + label, length - label, out + text.mLength, capacity - text.mLength);
  return text.finish();
}

zSummaryLines::zSummaryLines(uint32_t budget) : mBudget(budget) {}

zSummaryLines::~zSummaryLines() {
  delete[] mpText;
  delete[] mpStarts;
}

// Frees both blocks and zeroes every mark with them, since makeRoom judges by the sizes whether it
// must allocate. The budget stays, and the next add starts from fresh blocks.
void zSummaryLines::clear() {
  delete[] mpText;
  delete[] mpStarts;
  mpText = nullptr;
  mpStarts = nullptr;
  mTextSize = mTextStart = mTextEnd = 0;
  mStartsSize = mFirst = mEnd = 0;
}

bool zSummaryLines::makeRoom(size_t n) {
  // The dead part before the live text goes once it is the larger: each byte is moved at
  // most once for every byte added since the last move.
  size_t live = mTextEnd - mTextStart;
  if (mTextStart > live) {
    std::memmove(mpText, mpText + mTextStart, live);
    // The starts are offsets into mpText, so each drops by the distance the text moved. mTextStart
    // must keep its old value until this loop is done.
    for (int32_t i = mFirst; i < mEnd; ++i) mpStarts[i - mFirst] = mpStarts[i] - mTextStart;
    mEnd -= mFirst;
    mFirst = 0;
    mTextStart = 0;
    mTextEnd = live;
  } else if (mFirst > mEnd - mFirst) {
    std::memmove(mpStarts, mpStarts + mFirst, sizeof(size_t) * static_cast<size_t>(mEnd - mFirst));
    mEnd -= mFirst;
    mFirst = 0;
  }
  if (mTextEnd + n > mTextSize) {
    // Doubles from 256: with mTextEnd at 200 and n at 300, 500 bytes are needed and the block
    // becomes 512.
    size_t size = mTextSize < 256 ? 256 : mTextSize;
    while (size < mTextEnd + n) size *= 2;
    char* text = new (std::nothrow) char[size];
    if (text == nullptr) return false;
    // Copies from offset 0, dead part included, so that the starts and mTextStart hold in the new
    // block as they are.
    if (mTextEnd > 0) std::memcpy(text, mpText, mTextEnd);
    delete[] mpText;
    mpText = text;
    mTextSize = size;
  }
  if (mEnd >= mStartsSize) {
    int32_t size = mStartsSize < 16 ? 16 : mStartsSize * 2;
    size_t* starts = new (std::nothrow) size_t[static_cast<size_t>(size)];
    // The text block may have grown by now, but it holds the same bytes under the same marks, so
    // the summaries read as before.
    if (starts == nullptr) return false;
    if (mEnd > 0) std::memcpy(starts, mpStarts, sizeof(size_t) * static_cast<size_t>(mEnd));
    delete[] mpStarts;
    mpStarts = starts;
    mStartsSize = size;
  }
  return true;
}

// The text must lie outside this object's own block, which makeRoom may shift or free before the
// copy.
int zSummaryLines::add(const char* text, int32_t length) {
  if (text == nullptr || length <= 0 || !makeRoom(static_cast<size_t>(length))) return 0;
  std::memcpy(mpText + mTextEnd, text, static_cast<size_t>(length));
  // The start is recorded before mTextEnd moves past the new text. Letting go of the oldest then
  // only advances mFirst and sets mTextStart to the next summary's start; no bytes move until a
  // later makeRoom.
  mpStarts[mEnd++] = mTextEnd;
  mTextEnd += static_cast<size_t>(length);
  while (heldBytes() > mBudget && count() > 1) mTextStart = mpStarts[++mFirst];
  return 1;
}

// With three summaries, indexes 0 to 5 are their lines, newest first, 6 is the empty line and 7
// gives null. The pointer is not NUL-terminated at the line's end and holds until the next add or
// clear.
const char* zSummaryLines::line(int32_t index, int32_t* length) const {
  if (index < 0) return nullptr;
  int32_t pair = index / 2;
  if (pair >= count()) {
    if (index != 2 * count()) return nullptr;
    *length = 0;
    return "";
  }
  int32_t at = mEnd - 1 - pair;
  const char* start = mpText + mpStarts[at];
  // A summary ends where the next newer one starts; the newest ends at mTextEnd. Both searches for
  // an LF stay within these bounds, and a missing LF makes the bound the line's end.
  size_t end = at + 1 < mEnd ? mpStarts[at + 1] : mTextEnd;
  const char* stop = mpText + end;
  const char* first = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(stop - start)));
  if (first == nullptr) first = stop;
  if (index % 2 == 0) {
    *length = static_cast<int32_t>(first - start);
    return start;
  }
  const char* second = first < stop ? first + 1 : stop;
  const char* secondEnd = static_cast<const char*>(std::memchr(second, '\n', static_cast<size_t>(stop - second)));
  if (secondEnd == nullptr) secondEnd = stop;
  *length = static_cast<int32_t>(secondEnd - second);
  return second;
}
