// The reader of stored header texts: values by name, folded values, where the body begins.
#include <gtest/gtest.h>

#include <string>

#include "ui/header_parser.h"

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
