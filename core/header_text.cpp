// Header field values decoded to the text the user reads.
#include "core/header_text.h"

#include <new>

#include "core/charsets.h"
#include "core/transfer_encodings.h"
#include "core/wide_text.h"

namespace {

// Counts everything between "=?" and the next "?", so a language suffix uses up part of it.
const int32_t kCharsetLabelMax = 64;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One encoded word found at the start of a text: its end and its decoded bytes.
struct zEncodedWord {
  // An index into the text that was searched, just past the closing "?=", not a length.
  int32_t end;
  UINT codePage;
  char bytes[ENCODED_WORD_MAX_LENGTH];
  int32_t length;
};

// Reads the encoded word at text[at] ("=?" there); false when none is well formed there.
bool readEncodedWord(const char* text, int32_t at, int32_t length, zEncodedWord* word) {
  int32_t charsetStart = at + 2;
  int32_t i = charsetStart;
  while (i < length && text[i] != '?' && !isBlank(text[i]) && i - charsetStart <= kCharsetLabelMax) ++i;
  // The scan may step one past the limit, so a label that is too long is told apart from one of
  // exactly 64 characters.
  if (i >= length || text[i] != '?' || i == charsetStart || i - charsetStart > kCharsetLabelMax)
    return false;
  int32_t charsetEnd = i;
  // RFC 2231: a language after '*' in the charset.
  for (int32_t j = charsetStart; j < charsetEnd; ++j)
    if (text[j] == '*') {
      // Only the label is cut: for "utf-8*en" the lookup gets "utf-8", while i stays on the "?"
      // that the encoding letter follows.
      charsetEnd = j;
      break;
    }
  if (i + 2 >= length || text[i + 2] != '?') return false;
  char encoding = text[i + 1];
  int32_t encodedStart = i + 3;
  int32_t encodedEnd = encodedStart;
  // The search starts after the "?" that follows the encoding letter, so a Q text beginning with
  // "=" is not taken for the end: in "=?utf-8?Q?=41?=" it runs from 10 to 13, and the word ends at
  // 15.
  while (encodedEnd + 1 < length && !(text[encodedEnd] == '?' && text[encodedEnd + 1] == '=')) {
    if (isBlank(text[encodedEnd]) || encodedEnd - encodedStart >= ENCODED_WORD_MAX_LENGTH) return false;
    ++encodedEnd;
  }
  if (encodedEnd + 1 >= length) return false;
  word->codePage = charsetCodePage(text + charsetStart, charsetEnd - charsetStart);
  if (word->codePage == 0) return false;
  int32_t encodedLength = encodedEnd - encodedStart;
  // Stays false for any encoding letter other than B or Q, and the caller then keeps the text as
  // raw.
  bool read = false;
  if (encoding == 'B' || encoding == 'b')
    read = decodeBase64(text + encodedStart, encodedLength, word->bytes, &word->length, zEncodedForm::Word);
  else if (encoding == 'Q' || encoding == 'q')
    read = decodeQuotedPrintable(text + encodedStart, encodedLength, word->bytes, &word->length,
                                 zEncodedForm::Word);
  word->end = encodedEnd + 2;
  return read;
}

// The decoded bytes of adjacent encoded words in one charset, read as one text when the run
// ends; refused by the charset, the run's raw text stands instead.
struct zWordRun {
  bool active = false;
  UINT codePage = 0;
  // The run's range in the unfolded text, from its first word's "=?" to past its last word's "?=",
  // blanks between included.
  int32_t rawStart = 0;
  int32_t rawEnd = 0;
  char bytes[4 * ENCODED_WORD_MAX_LENGTH];
  int32_t length = 0;
};

void appendRaw(zWideText* text, const char* bytes, int32_t length) {
  appendCharsetText(text, CODE_PAGE_UNLABELLED, bytes, length, zCharsetRead::Lenient);
}

void endRun(zWideText* text, const char* unfolded, zWordRun* run) {
  if (!run->active) return;
  if (!appendCharsetText(text, run->codePage, run->bytes, run->length, zCharsetRead::Strict))
    appendRaw(text, unfolded + run->rawStart, run->rawEnd - run->rawStart);
  run->active = false;
  // decodeUnfolded sets the other fields when it starts a run but counts on the length being zero
  // already.
  run->length = 0;
}

// An empty range counts as blank, so words that touch are adjacent too.
bool onlyBlanks(const char* text, int32_t start, int32_t end) {
  for (int32_t i = start; i < end; ++i)
    if (!isBlank(text[i])) return false;
  return true;
}

// Joins the bytes of neighbouring words before reading them, so a character split between two
// words comes out whole. "Hi =?utf-8?Q?a?= =?utf-8?Q?b?=" gives "Hi ", then one run "ab"; the
// blank between the words is dropped.
void decodeUnfolded(zWideText* text, const char* unfolded, int32_t length) {
  zEncodedWord* word = new (std::nothrow) zEncodedWord;
  zWordRun* run = new (std::nothrow) zWordRun;
  if (word == nullptr || run == nullptr) {
    appendRaw(text, unfolded, length);
  } else {
    int32_t rawStart = 0;
    for (int32_t at = 0; at + 1 < length && !text->mFull;) {
      if (unfolded[at] != '=' || unfolded[at + 1] != '?' || !readEncodedWord(unfolded, at, length, word)) {
        // rawStart stays put, so a "=?" that opens no word goes out later with the raw text around
        // it.
        ++at;
        continue;
      }
      bool adjacent = run->active && onlyBlanks(unfolded, rawStart, at);
      if (!adjacent || run->codePage != word->codePage ||
          run->length + word->length > static_cast<int32_t>(sizeof run->bytes)) {
        // The pending run goes out first because it stands before the raw text up to this word.
        endRun(text, unfolded, run);
        if (!adjacent) appendRaw(text, unfolded + rawStart, at - rawStart);
        run->active = true;
        run->codePage = word->codePage;
        run->rawStart = at;
      }
      for (int32_t i = 0; i < word->length; ++i) run->bytes[run->length++] = word->bytes[i];
      run->rawEnd = word->end;
      at = rawStart = word->end;
    }
    endRun(text, unfolded, run);
    appendRaw(text, unfolded + rawStart, length - rawStart);
  }
  delete word;
  delete run;
}

}  // namespace

int32_t decodeHeaderText(const char* value, int32_t length, WCHAR* out, int32_t capacity) {
  zWideText text(out, capacity);
  if (value != nullptr && length > 0) {
    // Unfolding takes out the line breaks; the blank that starts each folded line stays.
    char* unfolded = new (std::nothrow) char[static_cast<size_t>(length)];
    if (unfolded != nullptr) {
      int32_t n = 0;
      for (int32_t i = 0; i < length; ++i)
        if (value[i] != '\r' && value[i] != '\n') unfolded[n++] = value[i];
      int32_t start = 0;
      while (start < n && isBlank(unfolded[start])) ++start;
      while (n > start && isBlank(unfolded[n - 1])) --n;
      decodeUnfolded(&text, unfolded + start, n - start);
      delete[] unfolded;
    }
  }
  // Done after decoding, since an encoded word can bring in characters the raw value did not show,
  // such as a line feed from "=0A".
  replaceUnshown(text.mpOut, text.mLength, zShownText::Line);
  return text.finish();
}
