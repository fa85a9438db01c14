// The reader of stored header texts: values by name, folded values, where the body begins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/header_parser.h"

namespace {

// The value of the named line as the Messages dialog shows it, or "(none)".
std::string valueOf(const char* text, const char* name) {
  zHeaderCursor cursor = {text, text};
  const char* value = findHeaderValue(&cursor, name);
  if (value == nullptr) return "(none)";
  return std::string(value, static_cast<size_t>(headerValueLength(&cursor)));
}

std::string bodyOf(const char* text) {
  zHeaderCursor cursor = {text, text};
  return bodyStart(&cursor);
}

}  // namespace

TEST(HeaderParser, ValuesByName) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"From: ann@a.example\r\nSubject: hi\r\n\r\nbody\r\n", "From", "ann@a.example"},
      {"Subject: hi\r\nFROM: bob@b.example\r\n\r\n", "From", "bob@b.example"},
      {"Subject: hi\r\nfrom: cy@c.example\r\n\r\n", "From", "cy@c.example"},
      {"Subject:\r\nFrom: x\r\n\r\n", "Subject", ""},
      {"Subject: one\r\n\ttwo\r\n  three\r\nTo: me\r\n\r\n", "Subject", "one\r\n\ttwo\r\n  three"},
      {"Reply-To: r@x\r\nTo-Do: list\r\nTo: t@x\r\n\r\n", "To", "t@x"},
      {"Reply-To: r@x\r\n\r\nTo: in the body\r\n", "To", "(none)"},
      {"Date: Mon, 1 Jan 2024\r\n\r\n", "Date", "Mon, 1 Jan 2024"},
      {"", "From", "(none)"},
      {"\r\nFrom: body\r\n", "From", "(none)"},
      {"From: last line without end", "From", "last line without e"},
      {"Subject: lf only\nFrom: f\n\n", "Subject", "lf onl"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueOf(c.text, c.name), c.value) << c.text;
}

TEST(HeaderParser, BodyStart) {
  struct Case {
    const char* text;
    const char* body;
  };
  const Case cases[] = {
      {"From: a\r\nSubject: b\r\n\r\nline 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
      {"From: a\r\n\r\n\r\nafter two\r\n", "after two\r\n"},
      {"Subject: folded\r\n\r\n", ""},
      {"From: a\r\nSubject: no empty line\r\n", ""},
      {"\r\nbody only\r\n", "body only\r\n"},
      {"Subject: x\r\n continued\r\n\r\nbody\r\n", "body\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(bodyOf(c.text), c.body) << c.text;
}

TEST(HeaderParser, NextLineStepsOverFoldsAndNameLength) {
  const char text[] = "Subject: a\r\n\tb\r\nTo: c\r\n";
  zHeaderCursor cursor = {text, text};
  EXPECT_EQ(headerNameLength(&cursor), 7);
  EXPECT_STREQ(nextHeaderLine(&cursor), "To: c\r\n");
  EXPECT_EQ(headerNameLength(&cursor), 2);
  EXPECT_STREQ(nextHeaderLine(&cursor), "");
}

// A last line that ends at its colon, or has none, gives an empty value at the text's end,
// never a position past it.
TEST(HeaderParser, ValueOfALastLineEndingAtItsNameStaysInTheText) {
  const char* const texts[] = {"Subject:", "Subject", "To: a\r\nSubject:", "Subject: "};
  for (const char* text : texts) {
    zHeaderCursor cursor = {text, text};
    const char* value = findHeaderValue(&cursor, "Subject");
    ASSERT_NE(value, nullptr) << text;
    EXPECT_LE(value, text + std::strlen(text)) << text;
    EXPECT_EQ(headerValueLength(&cursor), 0) << text;
  }
}

// A name is looked for within its own line: a line without a colon is named to its end,
// never by a colon further down the text.
TEST(HeaderParser, NameLengthStaysWithinItsLine) {
  struct Case {
    const char* text;
    int32_t length;
  };
  const Case cases[] = {
      {"Subject: a\r\n", 7},
      {"Subject", 7},
      {"", 0},
      {": no name\r\n", 0},
      {"no colon\r\nTo: x\r\n", 8},
      {"no colon\nTo: x\n", 8},
      {"no colon\rTo: x\r", 8},
      {"no colon\r\n\r\nbody: x\r\n", 8},
  };
  for (const Case& c : cases) {
    zHeaderCursor cursor = {c.text, c.text};
    EXPECT_EQ(headerNameLength(&cursor), c.length) << c.text;
  }
}

// The hostile shape: 64,000 bytes of lines without a colon, some of them a column's name
// alone, before the real header lines. Every line's name stays within the line, and the
// values and the body are those of the lines that have a colon.
TEST(HeaderParser, LongHeaderOfLinesWithoutAColon) {
  std::string text;
  const char* const filler[] = {"Subject\r\n", "x-no-colon-here\r\n", "From\n", "To\r\n"};
  for (size_t i = 0; text.size() < 64000; ++i) text += filler[i % 4];
  const size_t hostileEnd = text.size();
  text += "Subject: the real one\r\nTo: t@x\r\n\r\nbody\r\n";

  EXPECT_EQ(valueOf(text.c_str(), "Subject"), "the real one");
  EXPECT_EQ(valueOf(text.c_str(), "To"), "t@x");
  EXPECT_EQ(valueOf(text.c_str(), "From"), "(none)");
  EXPECT_EQ(valueOf(text.c_str(), "Date"), "(none)");
  EXPECT_EQ(bodyOf(text.c_str()), "body\r\n");

  zHeaderCursor cursor = {text.c_str(), text.c_str()};
  size_t lines = 0;
  while (static_cast<size_t>(cursor.mpPosition - text.c_str()) < hostileEnd) {
    const char* line = cursor.mpPosition;
    size_t lineLength = std::strcspn(line, "\r\n");
    ASSERT_EQ(static_cast<size_t>(headerNameLength(&cursor)), lineLength) << "line " << lines;
    nextHeaderLine(&cursor);
    ++lines;
  }
  EXPECT_GT(lines, 4000u);
}

// A field's value as the summaries and the preview read it: after the colon and the folding
// blanks there, to the end of its last folded line; within the end a cursor is given.
TEST(HeaderParser, FieldValues) {
  struct Case {
    const char* text;
    size_t end;  // the text's end for the cursor; 0 for its NUL
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"Subject: hi\r\nTo: t\r\n", 0, "subject", "hi"},
      {"Subject:hi\r\n", 0, "Subject", "hi"},
      {"Subject:\r\n =?UTF-8?Q?a?= b\r\nTo: t\r\n", 0, "Subject", "=?UTF-8?Q?a?= b"},
      {"Subject: one\r\n\ttwo\r\n  three\r\nTo: me\r\n", 0, "Subject", "one\r\n\ttwo\r\n  three"},
      {"Subject: lf only\nFrom: f\n\n", 0, "Subject", "lf only"},
      {"From: last line without end", 0, "From", "last line without end"},
      {"Subject:", 0, "Subject", ""},
      {"Subject", 0, "Subject", "(none)"},
      {"To: a\r\n\r\nSubject: in the body\r\n", 0, "Subject", "(none)"},
      {"Subject: a\r\nTo: b\r\n", 12, "To", "(none)"},
      {"Subject: abc\r\n", 10, "Subject", "a"},
      {"Subject: a\r\n b\r\n", 12, "Subject", "a"},
  };
  for (const Case& c : cases) {
    zHeaderCursor cursor = {c.text, c.text, c.end != 0 ? c.text + c.end : nullptr};
    int32_t length = -1;
    const char* value = findFieldValue(&cursor, c.name, &length);
    EXPECT_EQ(value != nullptr ? std::string(value, static_cast<size_t>(length)) : "(none)", c.value)
        << c.text << " to " << c.end;
  }
}
