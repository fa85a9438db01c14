// The seen-message cache, the header list and the summary lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mailbox_lock.h"
#include "core/pop3_exec.h"
#include "core/summary_lines.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/check_fixture.h"

namespace {

class SeenIds : public zCheckFixture {
 protected:
  // A session to collect the TOP queue, as during a real check.
  // A check whose connect is under way, its cache read as when the server's ids arrive.
  zPOP3Exec* attachSession() {
    startCheck();
    socket()->resolve(kLoopbackAddress);
    return dynamic_cast<zPOP3Exec*>(mMailbox->mpSession);
  }

  std::vector<uint32_t> queued(zPOP3Exec* session) {
    return std::vector<uint32_t>(session->mTopList, session->mTopList + session->mTopCount);
  }

  std::string summaries() { return summaryLines(mMailbox.get()); }
};

}  // namespace

TEST_F(SeenIds, ListingAgainstTheCacheOfTheLastCheck) {
  const std::string listing = "1 a\r\n2 b\r\n.\r\n";
  zPOP3Exec* session = attachSession();
  mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(queued(session), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(readFile("uidl0001.tw"), listing);
  EXPECT_EQ(mMailbox->isSeenId("a"), 1);
  EXPECT_EQ(mMailbox->isSeenId("c"), 0);

  session->mTopCount = 0;
  mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_TRUE(queued(session).empty());

  // Ids that left the server drop out; ids that stay are not counted again.
  mMailbox->takeServerIds("1 b\r\n2 c\r\n.\r\n", mMailbox->mpSession);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(queued(session), (std::vector<uint32_t>{2}));
  EXPECT_EQ(mMailbox->isSeenId("a"), 0);
}

TEST_F(SeenIds, AnIdMatchesOnlyWhole) {
  mMailbox->mpSeenIds->init("1 12\r\n.\r\n");
  EXPECT_EQ(mMailbox->isSeenId("12"), 1);
  EXPECT_EQ(mMailbox->isSeenId("123"), 0);
  EXPECT_EQ(mMailbox->isSeenId("1"), 0);
  mMailbox->takeServerIds("1 123\r\n.\r\n", mMailbox->mpSession);
  EXPECT_EQ(mMailbox->mNewCount, 1);
}

TEST_F(SeenIds, OnlyTheFirstThousandUnseenAreQueued) {
  std::string listing;
  for (int i = 1; i <= 1500; ++i) listing += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
  listing += ".\r\n";
  zPOP3Exec* session = attachSession();
  mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
  EXPECT_EQ(mMailbox->mNewCount, 1500);
  ASSERT_EQ(session->mTopCount, 1000);
  EXPECT_EQ(session->mTopList[0], 1u);
  EXPECT_EQ(session->mTopList[999], 1000u);
}

// The message number is the line's decimal number however many zeros pad it.
TEST_F(SeenIds, PaddedMessageNumbersAreQueuedAsTheirValue) {
  zPOP3Exec* session = attachSession();
  mMailbox->takeServerIds(("0000000000000000000000000000000000012 a\r\n"
                             "-00000000000000000000000000000000000005 b\r\n"
                             "007 c\r\n0 d\r\n.\r\n"), mMailbox->mpSession);
  EXPECT_EQ(queued(session), (std::vector<uint32_t>{12, static_cast<uint32_t>(-5), 7, 0}));
}

// A message number past 32 bits is queued as the largest on both builds, never as a small one.
TEST_F(SeenIds, MessageNumbersPast32BitsAreQueuedAsTheLargest) {
  zPOP3Exec* session = attachSession();
  mMailbox->takeServerIds("4294967297 a\r\n99999999999999999999999 b\r\n.\r\n", mMailbox->mpSession);
  EXPECT_EQ(queued(session), (std::vector<uint32_t>{2147483647u, 2147483647u}));
}

// Which ids count as new must be exactly what a walk of the old cache with isSeenId gives,
// odd lines included: repeated blanks, lines without a blank, empty lines, duplicates; and
// the same listing read twice finds nothing new the second time. Listings that begin with
// the cache's lines (as most do: new mail comes after the old), with or without the cache's
// "." line after them, are among them.
TEST_F(SeenIds, NewIdsAreThoseTheCacheWalkDoesNotFind) {
  std::mt19937 random(7);
  const char* const shapes[] = {"%d id%d", "%d  id%d", "%d id%d ", "%did%d", "", "%d x"};
  auto makeListing = [&]() {
    std::string text;
    int lines = static_cast<int>(random() % 40);
    for (int i = 1; i <= lines; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, shapes[random() % 6], i, static_cast<int>(random() % 30));
      text += line;
      text += "\r\n";
    }
    return text + ".\r\n";
  };
  zPOP3Exec* session = attachSession();
  for (int round = 0; round < 300; ++round) {
    std::string oldCache = makeListing();
    std::string listing = makeListing();
    // The cache's lines, then new ones; or the whole cache, its "." line ending the listing.
    if (round % 3 == 1) listing = oldCache.substr(0, oldCache.size() - 3) + listing;
    if (round % 3 == 2) listing = oldCache + listing;
    mMailbox->mpSeenIds->init(oldCache.c_str());
    std::vector<uint32_t> expectedTops;
    int32_t expectedNew = 0;
    for (size_t at = 0; at < listing.size() && listing[at] != '.';) {
      size_t end = listing.find_first_of("\r\n", at);
      std::string line = listing.substr(at, end - at);
      // The id follows the message number and every blank after it.
      size_t blank = line.find(' ');
      size_t id = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
      if (id != std::string::npos && !mMailbox->isSeenId(line.substr(id).c_str())) {
        expectedTops.push_back(static_cast<uint32_t>(std::strtol(line.c_str(), nullptr, 10)));
        ++expectedNew;
      }
      at = listing.find_first_not_of("\r\n", end);
      if (at == std::string::npos) break;
    }
    session->mTopCount = 0;
    mMailbox->mNewCount = 0;
    mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
    ASSERT_EQ(mMailbox->mNewCount, expectedNew) << oldCache << "--\n" << listing;
    ASSERT_EQ(queued(session), expectedTops);
    ASSERT_EQ(std::string(mMailbox->mpSeenIds->mpData), listing);
    // The same listing again holds nothing new, whatever its shape.
    session->mTopCount = 0;
    mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
    ASSERT_EQ(mMailbox->mNewCount, expectedNew) << listing;
    ASSERT_EQ(session->mTopCount, 0);
  }
}

TEST_F(SeenIds, SummaryLinesFromHeaders) {
  struct Case {
    const char* header;
    const char* summary;
  };
  const Case cases[] = {
      {"From: A\r\nSubject: B\r\n\r\nfrom: C\r\n", " From: A\n Subject: B\n"},
      {"Subject: B\r\nFrom: A\r\nFrom: C\r\n", " From: A\n Subject: B\n"},
      {"X-Other: 1\r\n\r\nbody\r\n", " From: Unknown\n Subject: None\n"},
      {"FROM:   Ann <a@b>\r\nsubject:\r\n", " From: Ann <a@b>\n Subject: \n"},
      {"Subject: first\r\n  From: folded\r\n\r\nFrom: in the body\r\n",
       " From: Unknown\n Subject: first  From: folded\n"},
      {"From\r\nSubjects: x\r\n", " From: Unknown\n Subject: None\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    mMailbox->acknowledge();
    mMailbox->addMessageHeader(c.header);
    EXPECT_EQ(summaries(), c.summary);
  }

  // Newest first; the line walk ends at the empty line after the last LF.
  mMailbox->acknowledge();
  mMailbox->addMessageHeader("From: old\r\nSubject: 1\r\n");
  mMailbox->addMessageHeader("From: new\r\nSubject: 2\r\n");
  std::vector<std::string> lines;
  int32_t length = 0;
  for (int32_t i = 0;; ++i) {
    const char* line = mMailbox->getSummaryLine(i, &length);
    if (line == nullptr || length == 0) break;
    lines.emplace_back(line, length);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{" From: new", " Subject: 2", " From: old", " Subject: 1"}));
  EXPECT_EQ(mMailbox->getSummaryLine(99, &length), nullptr);
}

// A field folded over several lines, encoded words split between them, reads whole in the
// unread block and the new-mail box: the summary keeps every line of it.
TEST_F(SeenIds, FoldedFieldsShownWholeInTheSummary) {
  struct Case {
    const char* header;
    std::u16string sender;
    std::u16string subject;
  };
  const Case cases[] = {
      {"From: a@example.org\r\nSubject: =?UTF-8?B?w4RwZmVs?=\r\n =?UTF-8?B?IHVuZCBCaXJuZW4=?=\r\n\r\nbody\r\n",
       u" From: a@example.org", u" Subject: \u00C4pfel und Birnen"},
      // One character's bytes split between the two words.
      {"Subject: =?UTF-8?B?0J/RgNC40A==?=\r\n\t=?UTF-8?B?stC10YIsINC80LjRgA==?=\r\nTo: b\r\n",
       u" From: Unknown", u" Subject: \u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
      {"Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus?=\r\n =?ISO-8859-1?Q?_K=F6ln?=\r\n",
       u" From: Unknown", u" Subject: Gr\u00FC\u00DFe aus K\u00F6ln"},
      {"From: =?UTF-8?Q?Ren=C3=A9e?=\r\n <renee@example.org>\r\nSubject: a long\r\n  subject\r\n",
       u" From: Ren\u00E9e <renee@example.org>", u" Subject: a long  subject"},
      {"Subject:\r\n =?UTF-8?Q?caf=C3=A9?=\r\nFrom:\tx@example.org\r\n", u" From: x@example.org",
       u" Subject: caf\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    mMailbox->acknowledge();
    mMailbox->addMessageHeader(c.header);
    std::u16string shown[2];
    for (int32_t i = 0; i < 2; ++i) {
      int32_t length = 0;
      const char* line = mMailbox->getSummaryLine(i, &length);
      ASSERT_NE(line, nullptr);
      WCHAR text[WORK_AREA_SIZE];
      int32_t n = summaryLineText(line, length, text, WORK_AREA_SIZE);
      shown[i].assign(text, text + n);
    }
    EXPECT_TRUE(shown[0] == c.sender);
    EXPECT_TRUE(shown[1] == c.subject);
  }
}

TEST_F(SeenIds, OverlongSenderAndSubjectAreCut) {
  std::string header = "From: " + std::string(5000, 's') + "\r\nSubject: " + std::string(5000, 't') + "\r\n";
  mMailbox->addMessageHeader(header.c_str());
  std::string text = summaries();
  EXPECT_LT(text.size(), 2048u);
  EXPECT_EQ(text.rfind(" From: ssss", 0), 0u);
  EXPECT_NE(text.find("\n Subject: tttt"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(SeenIds, MessageListKeepsItsOrderAsItGrows) {
  zMailMessages& list = mMailbox->mMessages;
  ASSERT_EQ(list.mCapacity, 10);
  const int kMessages = 1000;
  for (int i = 1; i <= kMessages; ++i) {
    mMailbox->addMessageHeader(("Subject: " + std::to_string(i) + "\r\n").c_str());
    ASSERT_EQ(list.mCount, i);
    ASSERT_LT(list.mCount, list.mCapacity) << "an entry is always kept free";
  }
  for (int i = 0; i < kMessages; ++i)
    ASSERT_EQ(std::string(list.at(i)->mText.mpChars), "Subject: " + std::to_string(i + 1) + "\r\n");
  EXPECT_EQ(list.at(kMessages), nullptr);
  EXPECT_EQ(list.indexOf(nullptr), kMessages);
}

// Many summaries of varying length: the window reads the newest whole summaries that fit the
// budget, newest first, and after an acknowledgement only what came since.
TEST_F(SeenIds, SummariesStayNewestFirstWithinTheirBudget) {
  std::vector<std::string> added;
  for (int i = 0; i < 30000; ++i) {
    std::string sender = "s" + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x');
    mMailbox->addMessageHeader(("From: " + sender + "\r\nSubject: " + std::to_string(i) + "\r\n").c_str());
    added.push_back(" From: " + sender + "\n Subject: " + std::to_string(i) + "\n");
    if (i != 999 && i != 29999) continue;
    std::string expected;
    for (size_t k = added.size(); k-- > 0;) {
      if (expected.size() + added[k].size() > MAILBOX_SUMMARY_BUDGET) break;
      expected += added[k];
    }
    ASSERT_EQ(summaries(), expected) << i;
  }
  mMailbox->acknowledge();
  EXPECT_EQ(summaries(), "");
  mMailbox->addMessageHeader("From: late\r\nSubject: 1\r\n");
  EXPECT_EQ(summaries(), " From: late\n Subject: 1\n");
}

TEST_F(SeenIds, CacheFileNamesAndLoading) {
  struct Case {
    int16_t id;
    const char* name;
  };
  for (const Case& c : {Case{1, "uidl0001.tw"}, Case{26, "uidl001a.tw"}, Case{255, "uidl00ff.tw"}}) {
    char name[32];
    mMailbox->mId = c.id;
    mMailbox->seenIdsFileName(name, sizeof name);
    EXPECT_STREQ(name, c.name);
  }

  mMailbox->mId = 255;
  mMailbox->loadSeenIds();
  EXPECT_STREQ(mMailbox->mpSeenIds->mpData, "") << "a missing file gives an empty cache";
  writeFile("uidl00ff.tw", "1 x\r\n.\r\n");
  mMailbox->loadSeenIds();
  EXPECT_EQ(mMailbox->isSeenId("x"), 1);
  mMailbox->mpSeenIds->init("1 y\r\n.\r\n");
  mMailbox->saveSeenIds();
  EXPECT_EQ(readFile("uidl00ff.tw"), "1 y\r\n.\r\n");
  EXPECT_FALSE(fileExists("uidl00ff.tw.new"));
  // A cache that could not be held in memory never replaces the file with an empty one.
  delete mMailbox->mpSeenIds;
  mMailbox->mpSeenIds = nullptr;
  mMailbox->saveSeenIds();
  EXPECT_EQ(readFile("uidl00ff.tw"), "1 y\r\n.\r\n");
  mMailbox->deleteSeenIds();
  EXPECT_FALSE(fileExists("uidl00ff.tw"));
}

// Without memory for the new listing the cache stays as it was, in memory and on disk, and
// nothing is counted; the check then ends as a failed listing.
TEST_F(SeenIds, ListingWithoutMemoryLeavesTheCache) {
  const std::string kOld = "1 old\r\n.\r\n";
  writeFile("uidl0001.tw", kOld);
  mMailbox->loadSeenIds();
  std::string listing;
  for (int i = 1; listing.size() < 100000; ++i) listing += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
  listing += ".\r\n";
  zPOP3Exec* session = attachSession();
  allocwatch::failFrom(listing.size());
  int kept = mMailbox->takeServerIds(listing.c_str(), mMailbox->mpSession);
  allocwatch::failFrom(0);
  EXPECT_EQ(kept, 0);
  EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kOld.c_str());
  EXPECT_EQ(readFile("uidl0001.tw"), kOld);
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(session->mTopCount, 0);
}

// A listing that is the cache costs no allocation and no write; one that differs costs a
// few allocations whatever its length, and the cache is written once, with the new listing.
TEST_F(SeenIds, ListingIsComparedWithoutAnAllocationPerId) {
  auto listingOf = [](int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += std::to_string(i - first + 1) + " id" + std::to_string(i) + "\r\n";
    return text + ".\r\n";
  };
  const std::string kCached = listingOf(1, 5000);
  writeFile("uidl0001.tw", kCached);
  mMailbox->loadSeenIds();
  zPOP3Exec* session = attachSession();
  // What the disk holds now shows whether the cache was written.
  writeFile("uidl0001.tw", "not rewritten");

  size_t before = allocwatch::allocations();
  EXPECT_EQ(mMailbox->takeServerIds(kCached.c_str(), mMailbox->mpSession), 1);
  EXPECT_EQ(allocwatch::allocations(), before);
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(session->mTopCount, 0);
  EXPECT_EQ(readFile("uidl0001.tw"), "not rewritten");

  // Three messages gone from the start, three new at the end.
  const std::string kChanged = listingOf(4, 5003);
  before = allocwatch::allocations();
  EXPECT_EQ(mMailbox->takeServerIds(kChanged.c_str(), mMailbox->mpSession), 1);
  EXPECT_LT(allocwatch::allocations() - before, 10u);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(queued(session), (std::vector<uint32_t>{4998, 4999, 5000}));
  EXPECT_TRUE(readFile("uidl0001.tw") == kChanged) << "the new listing is written";
  EXPECT_TRUE(mMailbox->mpSeenIds->mpData == kChanged) << "and becomes the cache";
}

// The header texts of a mailbox stay within their budget: past it the oldest texts are let
// go, while every message keeps its entry, in its place.
TEST_F(SeenIds, HeaderTextsStayWithinTheMailboxBudget) {
  std::string header = "From: a\r\nSubject: b\r\n" + std::string(60000, 'h') + "\r\n";
  const int kMessages = 200;  // about 12 MB of text
  for (int i = 0; i < kMessages; ++i) mMailbox->addMessageHeader(header.c_str());
  zMailMessages& list = mMailbox->mMessages;
  ASSERT_EQ(list.mCount, kMessages);
  size_t held = 0;
  for (int i = 0; i < kMessages; ++i) held += std::strlen(list.at(i)->mText.mpChars);
  EXPECT_LE(held, MAILBOX_HEADER_BUDGET);
  EXPECT_GT(held, MAILBOX_HEADER_BUDGET - 2 * header.size());
  EXPECT_STREQ(list.at(0)->mText.mpChars, "") << "the oldest is let go first";
  EXPECT_EQ(std::string(list.at(kMessages - 1)->mText.mpChars), header);

  // The summaries keep the newest whole pairs of lines within theirs.
  for (int i = 0; i < 10000; ++i)
    mMailbox->addMessageHeader(("From: sender " + std::to_string(i) + "\r\nSubject: s\r\n").c_str());
  std::string text = summaries();
  EXPECT_LE(text.size(), MAILBOX_SUMMARY_BUDGET);
  EXPECT_GT(text.size(), MAILBOX_SUMMARY_BUDGET - 100);
  EXPECT_EQ(text.rfind(" From: sender 9999\n Subject: s\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 12), " Subject: s\n");
}

// The other program (the command-line check) on the same folder: while it holds the
// mailbox's lock this record neither starts a check nor writes the cache; once it has let go,
// the check starts from the cache it wrote, and a save of the settings keeps a cache it wrote
// since instead of writing the older one from memory over it.
TEST_F(SeenIds, TheOtherProgramsLockAndCacheAreRespected) {
  const std::string kTwo = "1 a\r\n2 b\r\n.\r\n";
  const std::string kThree = "1 a\r\n2 b\r\n3 c\r\n.\r\n";
  const std::string kFour = "1 a\r\n2 b\r\n3 c\r\n4 d\r\n.\r\n";
  writeFile("uidl0001.tw", kTwo);
  mMailbox->loadSeenIds();

  // The other records message 3 as seen; the settings are saved (as at exit).
  writeFile("uidl0001.tw", kThree);
  EXPECT_EQ(mMailbox->saveSeenIds(), 1);
  EXPECT_EQ(readFile("uidl0001.tw"), kThree) << "not written over";
  EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kThree.c_str()) << "taken instead";
  // Unchanged on disk since: the cache in memory is written.
  mMailbox->mpSeenIds->init(kTwo.c_str());
  EXPECT_EQ(mMailbox->saveSeenIds(), 1);
  EXPECT_EQ(readFile("uidl0001.tw"), kTwo);

  {
    zMailboxLock other;
    ASSERT_TRUE(other.take("lock0001.tw"));
    startCheck();
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE) << "no check while the other checks";
    EXPECT_EQ(mMailbox->mpSession, nullptr);
    writeFile("uidl0001.tw", kFour);
    mMailbox->mpSeenIds->init(kTwo.c_str());
    EXPECT_EQ(mMailbox->saveSeenIds(), 1) << "nothing failed: the other writes the newer cache";
    EXPECT_EQ(readFile("uidl0001.tw"), kFour);
  }
  startCheck();
  EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
  zMailboxLock other;
  EXPECT_FALSE(other.take("lock0001.tw")) << "held for the check";
  socket()->resolve(kLoopbackAddress);
  EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kFour.c_str()) << "the check starts from the other's cache";
  EXPECT_FALSE(other.take("lock0001.tw")) << "held while the cache is read";
  socket()->connect(false);
  ASSERT_EQ(mMailbox->mCheckState, CHECK_ENDED);
  EXPECT_TRUE(other.take("lock0001.tw")) << "let go when the check ended";
}

// The check takes its turn first and reads the cache the disk holds once its connect is
// under way, so that the read is done while the server prepares its greeting; the listing
// is always compared with that cache. A check that ends before it connects reads nothing.
TEST_F(SeenIds, TheCacheIsReadWhileTheConnectIsUnderWay) {
  const std::string kOne = "1 a\r\n.\r\n";
  const std::string kTwo = "1 a\r\n2 b\r\n.\r\n";
  struct Case {
    const char* name;
    bool lookupFails;
  };
  for (const Case& c : {Case{"the connect is started", false}, Case{"the lookup fails", true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    writeFile("uidl0001.tw", kOne);
    mMailbox->loadSeenIds();
    writeFile("uidl0001.tw", kTwo);  // the other program's cache, written since
    startCheck();
    ASSERT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
    EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kOne.c_str()) << "not read before the connect";
    if (c.lookupFails) {
      socket()->failLookup();
      EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
      EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kOne.c_str()) << "nothing read for a check that never connected";
      TearDown();
      continue;
    }
    socket()->resolve(kLoopbackAddress);
    EXPECT_EQ(socket()->mConnectCalls, 1);
    EXPECT_STREQ(mMailbox->mpSeenIds->mpData, kTwo.c_str()) << "read once the connect is under way";
    socket()->connect(true);
    for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n", "+OK 3 300\r\n"}) socket()->deliver(reply);
    socket()->takeSent();
    socket()->deliver("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n");
    EXPECT_EQ(mMailbox->mNewCount, 1) << "the listing compared with the cache read";
    EXPECT_EQ(socket()->takeSent(), "TOP 3 100\r\nQUIT\r\n");
    TearDown();
  }
  SetUp();
}

// The fingerprint that tells a cache on disk from the one last read or written sees a change
// of any one byte, in each lane of its 32-byte steps and in the bytes after them, and of the
// length; and lanes swapped are another cache.
TEST(CacheFingerprint, EveryByteAndTheLengthCount) {
  // Two steps of 32 bytes and 8 bytes after them.
  std::string cache;
  for (int i = 1; i <= 9; ++i) cache += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
  cache += "10 i\r\n.\r\n";
  ASSERT_EQ(cache.size(), 72u);
  auto fingerprint = [](const std::string& text) {
    zBuffer cache;
    cache.init(text.c_str());
    return cacheFingerprint(&cache);
  };
  std::vector<std::string> texts = {cache, cache + "x", cache.substr(0, cache.size() - 1), "",
                                    cache.substr(8, 8) + cache.substr(0, 8) + cache.substr(16)};
  for (size_t i = 0; i < cache.size(); ++i) {
    std::string changed = cache;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    texts.push_back(changed);
  }
  std::vector<uint64_t> seen;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    uint64_t value = fingerprint(text);
    EXPECT_EQ(value, fingerprint(text)) << "the same text, the same fingerprint";
    EXPECT_NE(value, 0u) << "0 is a cache never read";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), value), 0);
    seen.push_back(value);
  }
}

// A save of the settings leaves alone a cache file that already holds the cache in memory
// (its modification time, planted in the past, stays) and takes no lock for it, so that a
// mailbox's files are not touched (no lock file is made); a cache that differs, or whose
// file is missing, is written under the lock. An empty cache needs no file.
TEST_F(SeenIds, SavesRewriteOnlyCachesThatChanged) {
  namespace fs = std::filesystem;
  const std::string kTwo = "1 a\r\n2 b\r\n.\r\n";
  const std::string kThree = "1 a\r\n2 b\r\n3 c\r\n.\r\n";
  const std::string kNone;
  struct Case {
    const char* name;
    const std::string& read;  // the file as the cache is read; empty: no file
    std::function<void()> since;  // after the cache was read and the file's time planted
    bool written;
    const std::string& onDisk;
  };
  const Case cases[] = {
      {"nothing changed since it was read", kTwo, [] {}, false, kTwo},
      {"nothing changed since the last save wrote it", kTwo,
       [&] {
         mMailbox->mpSeenIds->init(kThree.c_str());
         ASSERT_EQ(mMailbox->saveSeenIds(), 1);
         fs::remove("lock0001.tw");
         fs::last_write_time("uidl0001.tw", fs::last_write_time("uidl0001.tw") - std::chrono::hours(24));
         mMailbox->mpSeenIds->init(kThree.c_str());
       },
       false, kThree},
      {"nothing changed since a listing wrote it", kTwo,
       [&] {
         ASSERT_EQ(mMailbox->takeServerIds(kThree.c_str(), mMailbox->mpSession), 1);
         fs::last_write_time("uidl0001.tw", fs::last_write_time("uidl0001.tw") - std::chrono::hours(24));
       },
       false, kThree},
      // Every mailbox has its cache file after a save: the run command looks for them.
      {"an empty cache without a file", kNone, [] {}, true, kNone},
      {"changed in memory", kTwo, [&] { mMailbox->mpSeenIds->init(kThree.c_str()); }, true, kThree},
      {"its file removed", kTwo, [] { fs::remove("uidl0001.tw"); }, true, kTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("lock0001.tw");
    fs::remove("uidl0001.tw");
    if (!c.read.empty()) {
      writeFile("uidl0001.tw", c.read);
      fs::last_write_time("uidl0001.tw", fs::last_write_time("uidl0001.tw") - std::chrono::hours(48));
    }
    mMailbox->loadSeenIds();
    c.since();
    const bool existed = fs::exists("uidl0001.tw");
    const fs::file_time_type planted = existed ? fs::last_write_time("uidl0001.tw") : fs::file_time_type::min();
    EXPECT_EQ(mMailbox->saveSeenIds(), 1);
    EXPECT_EQ(readFile("uidl0001.tw"), c.onDisk);
    EXPECT_STREQ(mMailbox->mpSeenIds->mpData, c.onDisk.c_str());
    EXPECT_EQ(fs::exists("lock0001.tw"), c.written) << "the lock is taken only to write";
    if (c.written)
      EXPECT_NE(fs::last_write_time("uidl0001.tw"), planted) << "written";
    else if (existed)
      EXPECT_EQ(fs::last_write_time("uidl0001.tw"), planted) << "left as it was";
    else
      EXPECT_FALSE(fs::exists("uidl0001.tw")) << "no file made";
  }
}
