// The preview of a message: the text of its body as the user reads it, from the header and
// the first lines of the body that TOP fetched.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// Decodes the preview of message (its header, the empty line and the body as fetched; length
// bytes) into out, capacity WCHARs with the terminating zero; returns the length. The text is
// the first text/plain part (inside multipart/mixed, alternative, related and their nesting,
// attachments aside), else the first text/html part as text (core/html_text.h); a message
// without Content-Type is plain text. Its Content-Transfer-Encoding (base64,
// quoted-printable; 7bit, 8bit and any other as they are) and its charset are read; a body
// cut off mid-way gives what it holds. Text without a charset or with one not known is
// read as unlabelled (CODE_PAGE_UNLABELLED). Lines end in CR LF; control and bidirectional
// formatting characters come out as U+FFFD (core/wide_text.h). A message with no text part
// gives the empty text.
int32_t decodeMessagePreview(const char* message, int32_t length, WCHAR* out, int32_t capacity);

// The deepest nesting of multipart entities that is read; a text part below it is not found.
const int32_t MULTIPART_DEPTH_MAX = 8;
