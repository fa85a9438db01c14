// The text of an HTML body, for the preview of a message that has no plain-text part.
#pragma once

#include <cstdint>

#include "core/wide_text.h"

// Appends the text of html (length units) to text: tags, comments, the title, scripts and
// styles go, entities (named ones of everyday mail text, decimal and hexadecimal) are read, a run of
// blanks and line breaks is one space, and a paragraph, a division, a heading, a list item
// or a table row begins on a line of its own, and each <br> ends a line (one empty line at
// most). An entity not
// known stays as it is written.
void appendHtmlText(zWideText* text, const WCHAR* html, int32_t length);
