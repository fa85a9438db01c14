// The IMAP reader: responses of every kind read the same however the bytes are split, lying
// and oversized lengths, floods, bounded memory, and the quoting of LOGIN's arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/imap_reader.h"
#include "core/imap_strings.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/imap_transcript.h"

namespace {

using Lines = std::vector<std::string>;

// One input for the reader and what it must read from it. The same table is read whole, split in
// two at each offset, in small blocks, and as one joined stream, so an expectation may not depend
// on how the bytes arrive.
struct ReaderCase {
  const char* name;
  std::string input;
  // One line per response, in the transcript's notation. U, T and C open an untagged, a tagged and
  // a continuation response, "-" stands where there is no status or text, "#" marks a number,
  // braces enclose the data, and bytes such as CR, LF, a quote or a backslash appear as \xNN. "* 5
  // EXISTS" thus reads as "U - #5 EXISTS". The words cut and malformed follow at the end.
  Lines expected;
  int reading;  // an unended response is left over
};

// Well-formed responses and faults the reader must name, each with what it reads.
const std::vector<ReaderCase>& readerCases() {
  // Where a literal is shorter than announced, the length wins over the text. {5} followed by
  // "ab)", CR LF takes just those five bytes, so the next line, "a1 OK done", is read as three
  // more items of the FETCH's list. That list is never closed, hence malformed, and the tagged
  // answer is lost in it. A length that can't be read takes no bytes, so there the tagged answer
  // is still read by itself.
  static const std::vector<ReaderCase> cases = {
      {"greeting with capabilities",
       "* OK [CAPABILITY IMAP4rev1 LITERAL+ IDLE] Dovecot ready.\r\n",
       {"U OK [CAPABILITY IMAP4rev1 LITERAL+ IDLE] \"Dovecot ready.\""}, 0},
      {"counts", "* 5 EXISTS\r\n* 0 RECENT\r\n", {"U - #5 EXISTS", "U - #0 RECENT"}, 0},
      {"code with a number", "* OK [UIDVALIDITY 3] UIDs valid\r\n",
       {"U OK [UIDVALIDITY #3] \"UIDs valid\""}, 0},
      {"code with a list", "* OK [PERMANENTFLAGS (\\Seen \\*)] Limited\r\n",
       {"U OK [PERMANENTFLAGS (\\x5CSeen \\x5C*)] \"Limited\""}, 0},
      {"bye", "* BYE Server shutting down\r\n", {"U BYE \"Server shutting down\""}, 0},
      {"code with a quoted string", "a9 NO [BADCHARSET (\"a\\\"b\" UTF-8)] x\r\n",
       {"T a9 NO [BADCHARSET (\"a\\x22b\" UTF-8)] \"x\""}, 0},
      {"preauth and bad", "* PREAUTH welcome\r\n* BAD parse error\r\n",
       {"U PREAUTH \"welcome\"", "U BAD \"parse error\""}, 0},
      {"tagged", "a1 OK [READ-ONLY] EXAMINE completed\r\na2 no [AUTHENTICATIONFAILED] No.\r\n",
       {"T a1 OK [READ-ONLY] \"EXAMINE completed\"", "T a2 NO [AUTHENTICATIONFAILED] \"No.\""},
       0},
      {"tagged without text", "a3 OK\r\n", {"T a3 OK"}, 0},
      {"continuation", "+ idling\r\n+\r\n", {"C - \"idling\"", "C -"}, 0},
      {"fetch with literals",
       "* 12 FETCH (UID 40 FLAGS (\\Seen $Forwarded) BODY[HEADER] {11}\r\nFrom: a\r\n\r\n"
       " BODY[TEXT]<0> {3}\r\nabc)\r\n",
       {"U - #12 FETCH {(UID #40 FLAGS (\\x5CSeen $Forwarded) BODY[HEADER] "
        "\"From: a\\x0D\\x0A\\x0D\\x0A\" BODY[TEXT]<0> \"abc\")}"},
       0},
      {"non-synchronising literal and an empty one",
       "* 1 FETCH (BODY[] {2+}\r\nhi BODY[HEADER.FIELDS (FROM SUBJECT)] {0}\r\n)\r\n",
       {"U - #1 FETCH {(BODY[] \"hi\" BODY[HEADER.FIELDS (FROM SUBJECT)] \"\")}"}, 0},
      {"a literal holding a literal's marker and line ends",
       "* 1 FETCH (BODY[] {9}\r\n{3}\r\nab\r\n)\r\n",
       {"U - #1 FETCH {(BODY[] \"{3}\\x0D\\x0Aab\\x0D\\x0A\")}"}, 0},
      {"quoted strings with escapes",
       "* LIST (\\HasNoChildren) \"/\" \"a \\\"q\\\" \\\\ b\"\r\n",
       {"U - LIST {(\\x5CHasNoChildren) \"/\" \"a \\x22q\\x22 \\x5C b\"}"}, 0},
      {"NIL and nested lists",
       "* 1 FETCH (ENVELOPE (\"d\" NIL ((\"n\" NIL \"u\" \"h\")) nil))\r\n",
       {"U - #1 FETCH {(ENVELOPE (\"d\" NIL ((\"n\" NIL \"u\" \"h\")) NIL))}"}, 0},
      {"search numbers", "* SEARCH 2 5 4294967295\r\n",
       {"U - SEARCH {#2 #5 #4294967295}"}, 0},
      {"bare LF ends a line as CR LF does", "* 3 RECENT\na1 OK done\n",
       {"U - #3 RECENT", "T a1 OK \"done\""}, 0},
      {"a CR inside a line is a control byte", "* 1 FETCH (UID\r4)\r\n",
       {"U - #1 FETCH {(UID)} malformed"}, 0},
      {"unknown status after a tag", "a1 HELLO\r\n", {"T a1 - malformed"}, 0},
      {"unterminated quoted string", "* LIST () \"/ x\r\n", {"U - LIST {()} malformed"}, 0},
      {"list left open", "* 1 FETCH (UID 4\r\n", {"U - #1 FETCH {(UID #4)} malformed"}, 0},
      {"list closed twice", "* 1 FETCH UID 4)\r\n", {"U - #1 FETCH {UID #4} malformed"}, 0},
      {"message number past 32 bits", "* 4294967296 EXISTS\r\n", {"U - EXISTS malformed"}, 0},
      {"empty line", "\r\n* 1 EXISTS\r\n", {"U - malformed", "U - #1 EXISTS"}, 0},
      // Literals that lie: the reader takes what the length says and no more.
      {"literal shorter than announced, then a close",
       "* 1 FETCH (BODY[] {5}\r\nab", {}, 1},
      {"literal shorter than announced, then more lines",
       "* 1 FETCH (BODY[] {5}\r\nab)\r\na1 OK done\r\n",
       {"U - #1 FETCH {(BODY[] \"ab)\\x0D\\x0A\" a1 OK done)} malformed"}, 0},
      {"length past 32 bits", "* 1 FETCH (BODY[] {4294967296}\r\na1 OK done\r\n",
       {"U - #1 FETCH {(BODY[])} malformed", "T a1 OK \"done\""}, 0},
      {"length of twenty digits", "* 1 FETCH (BODY[] {99999999999999999999}\r\na1 OK\r\n",
       {"U - #1 FETCH {(BODY[])} malformed", "T a1 OK"}, 0},
      {"negative length", "* 1 FETCH (BODY[] {-5}\r\na1 OK\r\n",
       {"U - #1 FETCH {(BODY[])} malformed", "T a1 OK"}, 0},
      {"non-digit length", "* 1 FETCH (BODY[] {abc}\r\na1 OK\r\n",
       {"U - #1 FETCH {(BODY[])} malformed", "T a1 OK"}, 0},
      {"empty length", "* 1 FETCH (BODY[] {}\r\na1 OK\r\n",
       {"U - #1 FETCH {(BODY[])} malformed", "T a1 OK"}, 0},
      {"a literal's marker in the middle of a line", "* 1 FETCH (BODY[] {3} x)\r\n",
       {"U - #1 FETCH {(BODY[])} malformed"}, 0},
      {"a server that never tags its answer",
       "* 1 EXISTS\r\n* 2 EXISTS\r\na1 OK don", {"U - #1 EXISTS", "U - #2 EXISTS"}, 1},
  };
  return cases;
}

// Reads the input with a fresh reader and default budgets. Without block sizes the input is
// offered as one block.
zImapTranscript readSplit(const std::string& input, std::vector<size_t> blocks) {
  zImapReader reader;
  return readImapTranscript(reader, input, blocks);
}

// Two blocks split at offset: the first offset bytes, then the rest.
zImapTranscript readSplitAt(const std::string& input, size_t offset) {
  // One reader serves both halves, because a response begun in the first has to be finished by the
  // second.
  zImapReader reader;
  zImapTranscript first = readImapTranscript(reader, input.substr(0, offset), {});
  zImapTranscript second = readImapTranscript(reader, input.substr(offset), {});
  first.responses.insert(first.responses.end(), second.responses.begin(), second.responses.end());
  // Whether a response is left over is known at the end of the second half; the first often stops
  // in the middle of one. outsideHeld is joined with an or, so that trouble in either half shows.
  // The remaining fields stay those of the first half.
  first.reading = second.reading;
  first.outsideHeld |= second.outsideHeld;
  return first;
}

}  // namespace

TEST(ImapReader, ReadsEachResponseTheSameAtEveryBoundary) {
  for (const ReaderCase& c : readerCases()) {
    SCOPED_TRACE(c.name);
    zImapTranscript whole = readSplit(c.input, {});
    EXPECT_EQ(whole.responses, c.expected);
    EXPECT_EQ(whole.reading, c.reading);
    EXPECT_EQ(whole.outsideHeld, 0);
    EXPECT_EQ(whole.failed, 0);
    // Starts at 1 and stops before the size, so neither half is empty. The checks inside are
    // ASSERTs: one bad offset ends the test with its number instead of repeating the failure for
    // each later one.
    for (size_t offset = 1; offset < c.input.size(); ++offset) {
      zImapTranscript split = readSplitAt(c.input, offset);
      ASSERT_EQ(split.responses, c.expected) << "split at " << offset;
      ASSERT_EQ(split.reading, c.reading) << "split at " << offset;
      ASSERT_EQ(split.outsideHeld, 0) << "split at " << offset;
    }
    // Byte by byte, each state of the reader has to outlive the end of a block: half a CR LF, half
    // a literal's length, an escape without its character.
    zImapTranscript bytes = readSplit(c.input, {1});
    EXPECT_EQ(bytes.responses, c.expected);
    zImapTranscript uneven = readSplit(c.input, {3, 1, 7, 2});
    EXPECT_EQ(uneven.responses, c.expected);
  }
}

TEST(ImapReader, AllCasesInOneStreamReadAsEachAlone) {
  // Responses arrive back to back; each starts where the last ended, whatever it was.
  std::string stream;
  Lines expected;
  for (const ReaderCase& c : readerCases()) {
    // A case with an unended response can't be joined to others. Its literal of five bytes holds
    // two, and would take the next three from the case that follows.
    if (c.reading) continue;
    stream += c.input;
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  }
  EXPECT_EQ(readSplit(stream, {}).responses, expected);
  EXPECT_EQ(readSplit(stream, {1}).responses, expected);
  EXPECT_EQ(readSplit(stream, {5, 11, 2}).responses, expected);
}

TEST(ImapReader, NamesThePartsASessionAsksFor) {
  // The seven bytes of the literal end at "From: a", and the list goes on directly with "
  // BODY[TEXT]<0>". The second response has its tag and status in mixed case, to show that neither
  // is compared by case.
  const std::string input =
      "* 12 FETCH (UID 40 FLAGS (\\Seen) BODY[HEADER] {7}\r\nFrom: a BODY[TEXT]<0> \"hi\")\r\n"
      "A7 ok [UIDNEXT 41] Predicted next UID\r\n";
  zImapReader reader;
  // The reader stops at the end of the first response, though more is at hand. The caller must
  // keep the count taken and offer the rest after next().
  uint32_t taken = reader.feed(input.data(), static_cast<uint32_t>(input.size()));
  ASSERT_TRUE(reader.ready());
  EXPECT_LT(taken, input.size());
  const zImapResponse& fetch = reader.response();
  EXPECT_EQ(fetch.kind, zImapKind::Untagged);
  EXPECT_TRUE(fetch.isKeyword("fetch"));
  EXPECT_EQ(fetch.number, 12u);
  ASSERT_EQ(fetch.data.count(), 1u);
  // The message number and the keyword are held apart from the data, which leaves the
  // parenthesised list as the one item. Its eight items are four names, each followed by its
  // value.
  zImapList items = fetch.data.first()->items();
  EXPECT_EQ(items.count(), 8u);
  uint32_t uid = 0;
  ASSERT_NE(items.valueOf("uid"), nullptr);
  EXPECT_EQ(items.valueOf("uid")->toUint32(&uid), 1);
  EXPECT_EQ(uid, 40u);
  ASSERT_NE(items.valueOf("FLAGS"), nullptr);
  EXPECT_EQ(items.valueOf("FLAGS")->items().containsAtom("\\seen"), 1);
  const zImapItem* header = items.valueOf("BODY[HEADER]");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->data, header->length), "From: a");
  const zImapItem* text = items.valueOf("BODY[TEXT]<0>");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text->data, text->length), "hi");
  EXPECT_EQ(items.valueOf("RFC822.SIZE"), nullptr);
  // The text of a quoted value, quotes included, does not find anything as a name.
  EXPECT_EQ(items.valueOf("\"hi\""), nullptr);
  // A list is no number, so the conversion returns 0.
  EXPECT_EQ(items.valueOf("FLAGS")->toUint32(&uid), 0);
  // Lets go of the first response. The pointers taken from it, such as header and text, are used
  // before this and not after.
  reader.next();

  EXPECT_EQ(reader.feed(input.data() + taken, static_cast<uint32_t>(input.size() - taken)),
            input.size() - taken);
  ASSERT_TRUE(reader.ready());
  const zImapResponse& tagged = reader.response();
  EXPECT_TRUE(tagged.isTag("a7"));
  // A tag has to match in its whole length; its beginning is not enough.
  EXPECT_FALSE(tagged.isTag("A"));
  EXPECT_EQ(tagged.status, zImapStatus::Ok);
  EXPECT_TRUE(tagged.isCode("UIDNEXT"));
  // The code's argument is there in two forms: as the raw text "41" and, in codeItems, as a number
  // already read.
  EXPECT_EQ(std::string(tagged.codeArgument, tagged.codeArgumentLength), "41");
  ASSERT_EQ(tagged.codeItems.count(), 1u);
  EXPECT_EQ(tagged.codeItems.first()->number, 41u);
  EXPECT_EQ(std::string(tagged.text, tagged.textLength), "Predicted next UID");
  EXPECT_FALSE(tagged.isKeyword("OK"));
  EXPECT_EQ(reader.feed("x", 1), 0u) << "a ready response takes nothing more";
}

TEST(ImapReader, KeepsWithinEachBudgetAndStaysInStep) {
  struct Case {
    const char* name;
    // In the first case "* SEARCH" and the numbers 1 to 8 with their blanks fill exactly 24 bytes,
    // so 9 and what follows are cut. In the second the line is cut inside the quoted string, yet
    // the literal's length at its end still counts: six bytes are skipped, and "b)" ends the
    // response. Without that the literal's own line ends would be taken for ends of responses.
    std::string input;
    // After "~" stands the announced length of a literal that was cut. In the last case the 48
    // bytes are used up by 16 for the line as far as "{8}", 8 for A, 6 for " B {8}", 8 for B and 6
    // for " C {8}"; that makes 44 and leaves 4, so C keeps "0123" and D is gone.
    Lines expected;
  };
  // Budgets of 24 bytes a line, 8 a literal, 48 a response.
  const Case cases[] = {
      {"a line past its budget is cut, the next read whole",
       "* SEARCH 1 2 3 4 5 6 7 8 9 10 11 12 13\r\na1 OK done\r\n",
       {"U - SEARCH {#1 #2 #3 #4 #5 #6 #7 #8} cut", "T a1 OK \"done\""}},
      {"a cut line's literal is skipped in step",
       "* 1 FETCH (X \"aaaaaaaaaaaaaaaaaaaaaaaaaa\" BODY[] {6}\r\na\r\n)\r\nb)\r\na1 OK\r\n",
       {"U - #1 FETCH {(X)} cut malformed", "T a1 OK"}},
      {"a literal past its budget keeps its first bytes",
       "* 1 FETCH (BODY[] {12}\r\n0123456789ab UID 5)\r\na1 OK\r\n",
       {"U - #1 FETCH {(BODY[] \"01234567\"~12 UID #5)} cut", "T a1 OK"}},
      {"literals past the response's budget",
       "* 1 FETCH (A {8}\r\n01234567 B {8}\r\n01234567 C {8}\r\n01234567 D {8}\r\n01234567)\r\n"
       "a1 OK\r\n",
       {"U - #1 FETCH {(A \"01234567\" B \"01234567\" C \"0123\"~8)} cut", "T a1 OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first element spells out its type, since the compiler can't deduce one from the bare
    // braces after it. Each way of splitting gets a new reader with the small budgets.
    for (std::vector<size_t> blocks : {std::vector<size_t>{}, {1}, {4, 9}}) {
      zImapReader reader(24, 8, 48);
      zImapTranscript transcript = readImapTranscript(reader, c.input, blocks);
      EXPECT_EQ(transcript.responses, c.expected);
      EXPECT_LE(transcript.mostHeld, 48u);
      EXPECT_EQ(transcript.outsideHeld, 0);
    }
  }
}

TEST(ImapReader, ReadsNoMoreItemsThanItsBudget) {
  std::string input = "* SEARCH";
  // Three numbers more than the budget, then a list with a literal, also past it. The literal's
  // byte still has to be skipped, or the tagged answer after it would not be read in step.
  for (uint32_t i = 0; i < IMAP_MAX_RESPONSE_ITEMS + 3; ++i) input += " 7";
  input += " (x {1}\r\ny)\r\na1 OK\r\n";
  zImapReader reader;
  zImapTranscript read = readImapTranscript(reader, input, {});
  ASSERT_EQ(read.responses.size(), 2u);
  // The last seven characters are compared because "#7} cut" is seven long; a malformed response
  // would end in another word.
  EXPECT_EQ(read.responses[0].substr(read.responses[0].size() - 7), "#7} cut") << "cut, not malformed";
  EXPECT_EQ(read.responses[1], "T a1 OK");
  // The transcript has used up the input, so it is fed again from the start to count the items
  // themselves. The keyword SEARCH is not one of them.
  reader.reset();
  reader.feed(input.data(), static_cast<uint32_t>(input.size()));
  ASSERT_TRUE(reader.ready());
  EXPECT_EQ(reader.response().data.count(), IMAP_MAX_RESPONSE_ITEMS);
}

TEST(ImapReader, SkipsAHundredMegabyteLiteralInBoundedMemory) {
  const uint32_t declared = 100u * 1024u * 1024u;
  const std::string head = "* 1 FETCH (UID 7 BODY[] {" + std::to_string(declared) + "}\r\n";
  // The announced 100 MiB are 1600 of these 64 KiB blocks, and the test never holds the whole
  // literal itself.
  const std::string block(64 * 1024, 'x');
  zImapReader reader;
  ASSERT_EQ(reader.feed(head.data(), static_cast<uint32_t>(head.size())), head.size());
  uint32_t sent = 0;
  size_t allocationsAfterFirstBlocks = 0;
  while (sent < declared) {
    uint32_t n = declared - sent < block.size() ? declared - sent : uint32_t(block.size());
    ASSERT_EQ(reader.feed(block.data(), n), n);
    sent += n;
    // By now 256 KiB have gone in, and the reader must have finished growing. Each allocation
    // after this makes the comparison below fail.
    if (sent == 4 * block.size()) allocationsAfterFirstBlocks = allocwatch::allocations();
    ASSERT_LE(reader.heldLength(), head.size() + IMAP_MAX_LITERAL_BYTES);
  }
  EXPECT_EQ(allocwatch::allocations(), allocationsAfterFirstBlocks)
      << "the dropped part of the literal takes no memory";
  // The literal is complete but its line is not: a response is ready when the line that closes it
  // has ended.
  EXPECT_FALSE(reader.ready());
  EXPECT_TRUE(reader.reading());
  const char tail[] = " FLAGS ())\r\n";
  // The size less one leaves out the string's closing NUL, which is no part of the response.
  ASSERT_EQ(reader.feed(tail, sizeof tail - 1), sizeof tail - 1);
  ASSERT_TRUE(reader.ready());
  const zImapResponse& r = reader.response();
  EXPECT_EQ(r.cut, 1);
  EXPECT_EQ(r.malformed, 0);
  zImapList items = r.data.first()->items();
  const zImapItem* body = items.valueOf("BODY[]");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->cut);
  // length is what was kept and number what the server announced. Their difference is what
  // droppedBytes counts.
  EXPECT_EQ(body->length, IMAP_MAX_LITERAL_BYTES);
  EXPECT_EQ(body->number, declared);
  EXPECT_EQ(reader.droppedBytes(), declared - IMAP_MAX_LITERAL_BYTES);
  ASSERT_NE(items.valueOf("FLAGS"), nullptr);
  EXPECT_EQ(items.valueOf("FLAGS")->kind, zImapItemKind::List);
  reader.next();
  EXPECT_EQ(reader.heldLength(), 0u);
}

TEST(ImapReader, AnUntaggedFloodHoldsOneResponseAtATime) {
  const std::string line = "* 1 EXISTS\r\n";
  std::string block;
  for (int i = 0; i < 1000; ++i) block += line;
  zImapReader reader;
  uint32_t responses = 0;
  size_t allocationsAfterFirstBlock = 0;
  for (int round = 0; round < 300; ++round) {
    const char* data = block.data();
    uint32_t left = static_cast<uint32_t>(block.size());
    while (left > 0) {
      // Takes at most one response, so a block of 1000 lines needs 1000 rounds of this loop.
      // Without next() after each, feed would return 0 and the loop would not end.
      uint32_t taken = reader.feed(data, left);
      data += taken;
      left -= taken;
      ASSERT_LE(reader.heldLength(), line.size());
      if (reader.ready()) {
        ASSERT_EQ(reader.response().number, 1u);
        ++responses;
        reader.next();
      }
    }
    // The first round may allocate while the reader's buffers grow; the 299 after it may not.
    if (round == 0) allocationsAfterFirstBlock = allocwatch::allocations();
  }
  EXPECT_EQ(responses, 300000u);
  EXPECT_EQ(allocwatch::allocations(), allocationsAfterFirstBlock);
  EXPECT_FALSE(reader.reading());
}

TEST(ImapReader, AFailedBlockEndsTheReadingUntilReset) {
  const std::string input = "* 1 FETCH (BODY[] {5000}\r\n" + std::string(5000, 'y') + ")\r\n";
  zImapReader reader;
  // Set after the input is built and lifted right after the feed, so that the test's own strings
  // are not affected. The literal of 5000 bytes needs more than the limit of 4096.
  allocwatch::failFrom(4096);
  uint32_t taken = reader.feed(input.data(), static_cast<uint32_t>(input.size()));
  allocwatch::failFrom(0);
  EXPECT_EQ(taken, input.size());
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.ready());
  EXPECT_EQ(reader.feed("a1 OK\r\n", 7), 7u) << "a failed reader takes everything";
  EXPECT_FALSE(reader.ready());
  reader.reset();
  EXPECT_FALSE(reader.failed());
  // The same input reads in full with the same reader, so reset() clears the failure and leaves
  // nothing of the broken response.
  EXPECT_EQ(readImapTranscript(reader, input, {}).responses,
            Lines{"U - #1 FETCH {(BODY[] \"" + std::string(5000, 'y') + "\")}"});
}

TEST(ImapStrings, WritesEachTextInTheFormItsBytesAllow) {
  struct Case {
    const char* name;
    std::string text;
    zImapLiteralSupport support;
    zImapStringForm form;
    std::string written;  // empty when refused
    // The offset at which the sender has to wait for the server's "+" before going on, or -1 if
    // all may be sent at once. It lies right after the literal's announcement: 5 for "{5}" with CR
    // LF, 8 for "{5000}" with CR LF.
    int32_t continueAt;
  };
  // Four characters but five bytes; a literal's length counts bytes, hence {5}.
  const std::string umlaut = "p\xC3\xA4ss";
  // LITERAL- allows a literal without waiting up to 4096 bytes. These 5000 are past that, so the
  // form falls back to the synchronising one.
  const std::string longEightBit = std::string(5000, '\xE9');
  const Case cases[] = {
      {"plain", "anna", zImapLiteralSupport::SyncOnly, zImapStringForm::Quoted, "\"anna\"", -1},
      {"empty", "", zImapLiteralSupport::SyncOnly, zImapStringForm::Quoted, "\"\"", -1},
      {"quote and backslash", "pa\"ss\\w", zImapLiteralSupport::Plus, zImapStringForm::Quoted,
       "\"pa\\\"ss\\\\w\"", -1},
      {"tab and blanks", "a\tb c", zImapLiteralSupport::SyncOnly, zImapStringForm::Quoted,
       "\"a\tb c\"", -1},
      {"8-bit, synchronising", umlaut, zImapLiteralSupport::SyncOnly, zImapStringForm::Literal,
       "{5}\r\n" + umlaut, 5},
      {"8-bit, LITERAL+", umlaut, zImapLiteralSupport::Plus, zImapStringForm::LiteralPlus,
       "{5+}\r\n" + umlaut, -1},
      {"8-bit, LITERAL-", umlaut, zImapLiteralSupport::Minus, zImapStringForm::LiteralPlus,
       "{5+}\r\n" + umlaut, -1},
      {"8-bit past LITERAL-'s bound", longEightBit, zImapLiteralSupport::Minus,
       zImapStringForm::Literal, "{5000}\r\n" + longEightBit, 8},
      {"CR", "a\rb", zImapLiteralSupport::Plus, zImapStringForm::Refused, "", -1},
      {"LF", "a\nb", zImapLiteralSupport::Plus, zImapStringForm::Refused, "", -1},
      {"NUL", std::string("a\0b", 3), zImapLiteralSupport::Plus, zImapStringForm::Refused, "",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken from the string's size, not by looking for a NUL, since one of the texts has a NUL
    // inside.
    const uint32_t length = static_cast<uint32_t>(c.text.size());
    EXPECT_EQ(imapStringForm(c.text.data(), length, c.support), c.form);
    std::vector<char> out(8192, '#');
    zImapStringWritten w =
        imapWriteString(out.data(), static_cast<uint32_t>(out.size()), c.text.data(), length,
                        c.support);
    // A refused text has no written form, so the checks below, which build a string from the
    // length, are passed over.
    if (c.form == zImapStringForm::Refused) {
      EXPECT_EQ(w.length, -1);
      continue;
    }
    ASSERT_GE(w.length, 0);
    EXPECT_EQ(std::string(out.data(), w.length), c.written);
    EXPECT_EQ(w.continueAt, c.continueAt);
    // One byte short does not fit.
    EXPECT_EQ(imapWriteString(out.data(), static_cast<uint32_t>(w.length - 1), c.text.data(),
                              length, c.support).length,
              -1);
    // What the server receives reads back as the text.
    zImapReader reader;
    // The prefix makes the written text the single data item of an untagged response, whichever of
    // the three forms it took.
    std::string line = "* X " + std::string(out.data(), w.length) + "\r\n";
    reader.feed(line.data(), static_cast<uint32_t>(line.size()));
    ASSERT_TRUE(reader.ready());
    const zImapItem* item = reader.response().data.first();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, zImapItemKind::String);
    EXPECT_EQ(std::string(item->data, item->length), c.text);
  }
}
