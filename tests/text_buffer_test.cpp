// The text buffer: line model, cursor, editing, searches, key=value lines, files, and
// safety under arbitrary arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/text_buffer.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the text buffer through the results of its methods and through its fields for text,
// length, block size, cursor and modified flag. Many tests build a zMadeBuffer from a literal, act
// on its buffer and compare the text through textOf, which leaves out the terminating NUL that
// mLen counts. The editing tests run tables of cases, each on a fresh buffer so that one case
// cannot affect the next. The last test checks the shared rules again after each of many random
// operations.
std::string textOf(const zBuffer& buffer) { return std::string(buffer.mpData, buffer.mLen - 1); }

// Makes an initialised buffer in one declaration, as zBuffer takes its text through init.
struct zMadeBuffer {
  explicit zMadeBuffer(const char* text) { buffer.init(text); }
  zBuffer buffer;
};

}  // namespace

// A block is the next multiple of 256 strictly above the length, so a length of exactly 256
// already needs 512.
TEST(TextBuffer, BlockSizesFollowTheLengthInStepsOf256) {
  zBuffer buffer;
  EXPECT_EQ(buffer.blockSizeFor(0), 256);
  EXPECT_EQ(buffer.blockSizeFor(255), 256);
  EXPECT_EQ(buffer.blockSizeFor(256), 512);

  buffer.init("");
  EXPECT_EQ(buffer.mLen, 1);
  EXPECT_EQ(buffer.mActualSize, 256);

  // 255 characters and the NUL make mLen 256, hence a block of 512. Deleting 155 leaves 101 bytes,
  // and the block must shrink back to 256.
  std::string text(255, 'x');
  buffer.init(text.c_str());
  EXPECT_EQ(buffer.mLen, 256);
  EXPECT_EQ(buffer.mActualSize, 512);
  buffer.deleteChars(0, 100, 155);
  EXPECT_EQ(textOf(buffer), std::string(100, 'x'));
  EXPECT_EQ(buffer.mActualSize, 256);
}

// CR LF is one line end, while a lone CR or LF, or LF before CR, ends a line by itself: "a\n\rb"
// has lines at 0, 2 and 3. When the last line has text, the line number after it still gives the
// offset of the text's end, here 4, and only the next gives -1. After a final line end the empty
// last line already stands at the end, so "a\r\n" gives 0, 3, -1.
TEST(TextBuffer, LineModelGivesCountsAndOffsets) {
  struct Case {
    const char* text;
    int32_t lines;
    std::vector<int32_t> offsets;  // lineOffset(0), lineOffset(1), ... ending with -1
  };
  const Case cases[] = {
      {"", 1, {0, -1}},
      {"a\r\nb", 2, {0, 3, 4, -1}},
      {"a\r\n", 2, {0, 3, -1}},
      {"a\n\rb", 3, {0, 2, 3, 4, -1}},
      {"a\rb\nc", 3, {0, 2, 4, 5, -1}},
      {"\r\n\r\n", 3, {0, 2, 4, -1}},
  };
  for (const Case& c : cases) {
    // PrintToString shows the CR and LF of a case as escapes, so a failure message stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    zMadeBuffer made(c.text);
    EXPECT_EQ(made.buffer.lineCount(), c.lines);
    for (size_t line = 0; line < c.offsets.size(); ++line)
      EXPECT_EQ(made.buffer.lineOffset(static_cast<int32_t>(line)), c.offsets[line]) << line;
  }
}

// The length with its end adds 2 for CR LF, 1 for a lone CR or LF and 0 where the text stops
// without one.
TEST(TextBuffer, TextFunctionsMeasureLines) {
  EXPECT_EQ(textLineLength("ab\r\ncd"), 2);
  EXPECT_EQ(textLineLengthWithEnd("ab\r\ncd"), 4);
  EXPECT_EQ(textLineLengthWithEnd("ab\rcd"), 3);
  EXPECT_EQ(textLineLengthWithEnd("ab\ncd"), 3);
  EXPECT_EQ(textLineLengthWithEnd("ab"), 2);
  EXPECT_EQ(textNextLine(""), nullptr);
}

// The cursor is the pair mCurrLine and mCurrOffset, which must agree even after a lookup that
// fails. The test does not fix which line the cursor is left on, only that its offset is the one
// that line has.
TEST(TextBuffer, CursorStaysTrueAfterAFailedLookup) {
  zMadeBuffer made("one\r\ntwo\r\nthree");
  zBuffer& b = made.buffer;
  EXPECT_EQ(b.lineOffset(5), -1);
  EXPECT_EQ(b.lineOffset(b.mCurrLine), b.mCurrOffset);
  int32_t expected[] = {0, 5, 10, 15};
  EXPECT_EQ(b.mCurrOffset, expected[b.mCurrLine]);

  EXPECT_EQ(b.lineOffset(1), 5);
  int32_t length = 0;
  const char* next = b.nextLine(&length);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::string(next, length), "three");
  EXPECT_EQ(b.mCurrLine, 2);
}

TEST(TextBuffer, LineColumnOfAnOffset) {
  zMadeBuffer made("ab\r\ncd\nef");
  int32_t line = -1, column = -1;
  made.buffer.lineColumnOf(0, &line, &column);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  made.buffer.lineColumnOf(4, &line, &column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);
  made.buffer.lineColumnOf(8, &line, &column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 1);
}

TEST(TextBuffer, EditingByLineAndColumn) {
  struct Case {
    const char* name;
    const char* before;
    void (*edit)(zBuffer&);
    const char* after;
  };
  const Case cases[] = {
      {"insert past the line end pads with blanks", "ab",
       [](zBuffer& b) { b.insertChars(0, 5, "x"); }, "ab   x"},
      {"insert past the end of the empty line after the last pads and inserts", "ab",
       [](zBuffer& b) { EXPECT_EQ(b.insertChars(1, 3, "x"), 1); }, "ab   x"},
      {"insert on a missing line does nothing", "ab",
       [](zBuffer& b) { b.insertChars(3, 0, "x"); }, "ab"},
      {"insert at line 0 column 0", "ab\r\n", [](zBuffer& b) { b.insertChars(0, 0, "zz"); },
       "zzab\r\n"},
      {"insertRepeated", "ab\r\ncd", [](zBuffer& b) { b.insertRepeated(1, 1, '-', 3); },
       "ab\r\nc---d"},
      {"change in place", "abcd\r\nef", [](zBuffer& b) { b.changeChars(0, 1, "XY"); },
       "aXYd\r\nef"},
      {"change past the line end pads", "ab\r\nef", [](zBuffer& b) { b.changeChars(0, 4, "Z"); },
       "ab  Z\r\nef"},
      {"change running past the line end keeps the next line", "abc\r\nef",
       [](zBuffer& b) { b.changeChars(0, 2, "WXYZ"); }, "abWXYZ\r\nef"},
      {"deleteChars", "abcdef", [](zBuffer& b) { b.deleteChars(0, 1, 3); }, "aef"},
      {"deleteChars past the end keeps the NUL", "abc", [](zBuffer& b) { b.deleteChars(0, 1, 99); },
       "a"},
      {"insertLine moves the old line down", "a\r\nb",
       [](zBuffer& b) { b.insertLine(1, "new"); }, "a\r\nnew\r\nb"},
      {"appendLine", "a\r\n", [](zBuffer& b) { b.appendLine("z"); }, "a\r\nz\r\n"},
      {"deleteLine with CR LF", "a\r\nb\r\nc", [](zBuffer& b) { b.deleteLine(1); }, "a\r\nc"},
      {"deleteLine of the last line", "a\r\nb", [](zBuffer& b) { b.deleteLine(1); }, "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zMadeBuffer made(c.before);
    c.edit(made.buffer);
    EXPECT_EQ(textOf(made.buffer), c.after);
    // The block must fit the new length exactly after each edit, whether the text grew or shrank.
    EXPECT_EQ(made.buffer.mActualSize, made.buffer.blockSizeFor(made.buffer.mLen));
  }
  // The results tell a missing line (-1) from nothing to do (0). The 1 from removeBytes does not
  // mean that text was removed: mModified is still 0 after it.
  zMadeBuffer made("ab");
  EXPECT_EQ(made.buffer.changeChars(4, 0, "x"), -1);
  EXPECT_EQ(made.buffer.changeChars(0, 0, ""), 0) << "nothing to change, as an empty insertion";
  EXPECT_EQ(made.buffer.insertChars(0, 0, ""), 0);
  EXPECT_EQ(made.buffer.removeBytes(-1, 5), 1) << "removeBytes always answers 1";
  EXPECT_EQ(made.buffer.mModified, 0);
  made.buffer.insertChars(0, 0, "x");
  EXPECT_EQ(made.buffer.mModified, 1);
}

// An edit that finds no memory for its new block makes no change at all: it returns 0 (the
// void ones return nothing) and the text is exactly as before, even where the edit is made of
// two parts of which the first would fit the old block.
TEST(TextBuffer, EditsWithoutMemoryLeaveTheTextAsItWas) {
  struct Case {
    const char* name;
    const char* before;
    int (*edit)(zBuffer&);  // the edit's result; 0 for the void ones
  };
  // Each edit needs a block of 512 bytes or more; the text's own block is 256.
  static const std::string big(300, 'x');
  // big is static, so these lambdas can use it without a capture and still convert to the plain
  // function pointer in Case.
  const Case cases[] = {
      {"insert past the line end", "ab", [](zBuffer& b) { return b.insertChars(0, 5, big.c_str()); }},
      {"insertRepeated", "ab", [](zBuffer& b) { return b.insertRepeated(0, 1, '-', 300); }},
      {"change running past the line end", "abc\r\nef",
       [](zBuffer& b) { return b.changeChars(0, 1, big.c_str()); }},
      {"change past the line end", "ab", [](zBuffer& b) { return b.changeChars(0, 4, big.c_str()); }},
      {"insertLine whose line end would not fit", "a\r\nb", [](zBuffer& b) {
         // The text has 5 bytes with its NUL. 250 more make 255, which fits the 256 block, but the
         // line end makes 257 and needs 512. Adding the two parts separately would leave the line
         // without its end.
         b.insertLine(1, std::string(250, 'n').c_str());
         return 0;
       }},
      {"appendLine whose line end would not fit", "a\r\n", [](zBuffer& b) {
         // The same edge from 4 bytes: 251 more make 255, and CR LF makes 257.
         b.appendLine(std::string(251, 'z').c_str());
         return 0;
       }},
      {"setValue over a key", "[head]\r\nkey=1\r\nrest", [](zBuffer& b) {
         b.setValue("key", big.c_str(), static_cast<int32_t>(big.size()));
         return 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zMadeBuffer made(c.before);
    // Allocations of 512 bytes or more fail from here until failFrom(0). The limit is lifted
    // before the checks, so that it covers the edit alone.
    allocwatch::failFrom(512);
    int result = c.edit(made.buffer);
    allocwatch::failFrom(0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(textOf(made.buffer), c.before);
    EXPECT_EQ(made.buffer.mActualSize, 256);
    EXPECT_EQ(made.buffer.mModified, 0);
    c.edit(made.buffer);  // with memory, the edit is made
    EXPECT_NE(textOf(made.buffer), c.before);
  }
}

// The last argument of the finders is 1 to respect case and 0 to ignore it: from column 7, "beta"
// finds the "BETA" at offset 18 only with 0. The line and column are the starting point going in
// and the place found coming out, so they are set again before each search.
TEST(TextBuffer, Searches) {
  zMadeBuffer made("Alpha beta\r\ngamma BETA\r\n(x)");
  zBuffer& b = made.buffer;
  int32_t line = 0, column = 3;
  EXPECT_EQ(b.findForward(&line, &column, "beta", 4, 1), 6);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 6);
  line = 0, column = 7;
  EXPECT_EQ(b.findForward(&line, &column, "beta", 4, 0), 18);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 6);
  line = 0, column = 7;
  EXPECT_EQ(b.findForward(&line, &column, "beta", 4, 1), -1);
  // A search text of length 0 finds nothing, even though the text has an x.
  line = 0, column = 0;
  EXPECT_EQ(b.findForward(&line, &column, "x", 0, 1), -1);

  line = 1, column = 2;
  EXPECT_EQ(b.findBackward(&line, &column, "alpha", 5, 0), 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);

  // findLine ignores case and returns a line number, not an offset.
  EXPECT_EQ(b.findLine("GAMMA beta", 0, -1), 1);
  EXPECT_EQ(b.findLine("gamma", 0, 5), -1);
  EXPECT_EQ(b.findLine("(x)", 1, -1), 2);
}

// The bracket at the start comes first in the arguments and its partner second. Nested pairs are
// skipped: from the bracket at 1, the pair at 3 and 5 is passed over and the match is at 7. A
// start that is not on the bracket, or a bracket never closed, gives -1.
TEST(TextBuffer, BracketMatching) {
  zMadeBuffer made("f(a(b)c)d");
  int32_t line = 0, column = 1;
  EXPECT_EQ(made.buffer.matchForward(&line, &column, '(', ')'), 7);
  EXPECT_EQ(column, 7);
  line = 0, column = 7;
  EXPECT_EQ(made.buffer.matchBackward(&line, &column, ')', '('), 1);
  line = 0, column = 0;
  EXPECT_EQ(made.buffer.matchBackward(&line, &column, ')', '('), -1);

  zMadeBuffer unclosed("f(a(b)");
  line = 0, column = 1;
  EXPECT_EQ(unclosed.buffer.matchForward(&line, &column, '(', ')'), -1);
}

TEST(TextBuffer, KeyValueLines) {
  zMadeBuffer made("[head]\r\nab\r\nabc=1\r\nab=\r\nab=7\r\nn=\r\n42");
  zBuffer& b = made.buffer;
  int32_t length = 0;
  EXPECT_EQ(b.findKey("ab", &length), 3);
  EXPECT_EQ(length, 3);
  // The size passed leaves out the NUL, so 7 characters need an array of 8.
  char value[8];
  EXPECT_EQ(b.getValue("abc", value, 7), 1);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(b.getValue("zz", value, 7), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(b.getLongValue("abc"), 1);
  // A missing key reads as -1, while a key with an empty value reads as 0.
  EXPECT_EQ(b.getLongValue("zz"), -1);
  // The number is read from the value alone, never from the line after it.
  EXPECT_EQ(b.getLongValue("n"), 0);
  // However many zeros pad it.
  zMadeBuffer padded(("[head]\r\nn=" + std::string(100, '0') + "42\r\n").c_str());
  EXPECT_EQ(padded.buffer.getLongValue("n"), 42);

  zMadeBuffer head("[head]\r\n");
  // Only the first 3 characters of the value are taken. A new key gets a line of its own after the
  // header, and setting it again replaces that line's value.
  head.buffer.setValue("key", "value", 3);
  EXPECT_EQ(textOf(head.buffer), "[head]\r\nkey=val\r\n");
  head.buffer.setLongValue("key", -12);
  EXPECT_EQ(textOf(head.buffer), "[head]\r\nkey=-12\r\n");
  char cut[4];
  head.buffer.setValue("long", "abcdefgh", 8);
  // The result is the full length of the value, 8, although only 3 characters were copied; a
  // caller can tell from it that the value was cut.
  EXPECT_EQ(head.buffer.getValue("long", cut, 3), 8);
  EXPECT_STREQ(cut, "abc");

  zMadeBuffer empty("");
  // In an empty text setValue adds nothing.
  empty.buffer.setValue("key", "v", 1);
  EXPECT_EQ(textOf(empty.buffer), "");
  std::string huge(4000, 'v');
  head.buffer.setValue("key", huge.c_str(), static_cast<int32_t>(huge.size()));
  EXPECT_EQ(head.buffer.getLongValue("key"), -12) << "a line too long for the work area is refused";
}

TEST(TextBuffer, FileRoundTripFromTheCurrentPosition) {
  zTempDirectory directory;
  writeFile("text.bin", std::string("skip|line one\r\nline two\r\n.\r\n"));
  FILE* file = std::fopen("text.bin", "rb");
  ASSERT_NE(file, nullptr);
  // Skips "skip|", as the constructor reads from the file's current position and not from its
  // start.
  std::fseek(file, 5, SEEK_SET);
  zBuffer loaded(file);
  std::fclose(file);
  EXPECT_EQ(textOf(loaded), "line one\r\nline two\r\n.\r\n");
  EXPECT_EQ(loaded.mModified, 0);
  // Three ended lines and the empty one after the last line end.
  EXPECT_EQ(loaded.lineCount(), 4);

  loaded.insertChars(0, 0, "x");
  FILE* out = std::fopen("copy.bin", "wb");
  ASSERT_NE(out, nullptr);
  // A successful write clears mModified, which the insertion above had set.
  EXPECT_EQ(loaded.writeTo(out), 1);
  std::fclose(out);
  EXPECT_EQ(loaded.mModified, 0);
  EXPECT_EQ(readFile("copy.bin"), "xline one\r\nline two\r\n.\r\n");
}

// 1000 characters need a larger block, so the 256 afterwards shows that reset also gives up the
// old size.
TEST(TextBuffer, ResetGivesAFreshEmptyText) {
  zMadeBuffer made(std::string(1000, 'q').c_str());
  made.buffer.lineOffset(0);
  made.buffer.reset();
  EXPECT_EQ(textOf(made.buffer), "");
  EXPECT_EQ(made.buffer.mActualSize, 256);
  EXPECT_EQ(made.buffer.lineOffset(1), -1);
}

// Whatever the arguments, the text keeps its NUL, its block and a cursor on a line start.
TEST(TextBuffer, ArbitraryOperationsKeepTheInvariants) {
  // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
  std::mt19937 random(12345);
  const char pieces[] = "ab\r\n(=)";
  zBuffer b;
  b.init("");
  for (int step = 0; step < 20000; ++step) {
    // The ranges go past both ends on purpose: lines from -2 to 9, columns from -5 to 34 and
    // counts from -3 to 26.
    int32_t line = static_cast<int32_t>(random() % 12) - 2;
    int32_t column = static_cast<int32_t>(random() % 40) - 5;
    int32_t n = static_cast<int32_t>(random() % 30) - 3;
    std::string text;
    // The remainder by 7 picks one of the seven characters and never the literal's NUL.
    for (int i = static_cast<int>(random() % 8); i > 0; --i) text += pieces[random() % 7];
    // The searches write their result through the pointers, so they get copies.
    int32_t l = line, c = column, length = 0;
    switch (random() % 14) {
      case 0: b.insertChars(line, column, text.c_str()); break;
      case 1: b.changeChars(line, column, text.c_str()); break;
      case 2: b.deleteChars(line, column, n); break;
      case 3: b.insertLine(line, text.c_str()); break;
      case 4: b.appendLine(text.c_str()); break;
      case 5: b.deleteLine(line); break;
      case 6: b.findForward(&l, &c, text.c_str(), static_cast<int32_t>(text.size()), 0); break;
      case 7: b.findBackward(&l, &c, text.c_str(), static_cast<int32_t>(text.size()), 1); break;
      case 8: b.matchForward(&l, &c, '(', ')'); break;
      case 9: b.matchBackward(&l, &c, ')', '('); break;
      case 10: b.setValue("ab", text.c_str(), static_cast<int32_t>(text.size())); break;
      case 11: b.nextLine(&length); break;
      case 12: b.removeBytes(static_cast<int32_t>(random() % 60) - 5, n); break;
      default: b.insertRepeated(line, column, ' ', n); break;
    }
    // Starts over when the text gets long, which keeps the steps on small texts where line and
    // column often hit something.
    if (b.mLen > 3000) b.init("");
    ASSERT_GE(b.mLen, 1);
    ASSERT_EQ(b.mpData[b.mLen - 1], '\0');
    // strlen stops at the first NUL, so this also fails if one got inside the text.
    ASSERT_EQ(std::strlen(b.mpData), static_cast<size_t>(b.mLen - 1));
    ASSERT_EQ(b.mActualSize, b.blockSizeFor(b.mLen));
    int32_t cursorLine = b.mCurrLine, cursorOffset = b.mCurrOffset;
    b.lineOffset(0);
    ASSERT_EQ(b.lineOffset(cursorLine), cursorOffset) << "step " << step;
  }
}
