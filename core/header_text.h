// The text the user reads of a header field: RFC 2047 encoded words in any charset the
// program knows, RFC 6532 raw UTF-8, folded lines unfolded.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// The longest encoded text of one encoded word that is read: RFC 2047 allows 75 characters
// for the whole word; senders go past that, but a word longer than this is not mail.
const int32_t ENCODED_WORD_MAX_LENGTH = 1024;

// Decodes a field's value as sent (the bytes after the colon, folded lines and the final
// line end included or not) into out, capacity WCHARs with the terminating zero; returns the
// length. Encoded words (=?charset?B?...?= and =?charset?Q?...?=, a language after '*' in
// the charset) are read wherever they stand; the blanks between two of them go. Adjacent
// words in one charset are read as one text, so a character split between them comes out
// whole. Raw bytes are read as unlabelled text (CODE_PAGE_UNLABELLED in core/charsets.h).
// A word that is not well formed (a bad character, no closing "?=", an unknown charset,
// encoded text longer than ENCODED_WORD_MAX_LENGTH, bytes its charset does not have) stays
// its raw text. Blanks and line breaks come out as spaces, other control and bidirectional
// formatting characters as U+FFFD (core/wide_text.h); the text is cut where out is full.
int32_t decodeHeaderText(const char* value, int32_t length, WCHAR* out, int32_t capacity);
