// IMAP's seen state: UIDVALIDITY and the set of UIDs seen, in a file of its own per mailbox.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/imap_seen_uids.h"
#include "core/mail_protocol.h"
#include "core/text_buffer.h"
#include "tests/support/check_fixture.h"

namespace {

// The messages named to fetch, up to a capacity.
struct zFetched : zMessageFetch {
  explicit zFetched(size_t capacity = 1000) : mCapacity(capacity) {}
  bool fetchMessage(uint32_t number) override {
    if (mUids.size() >= mCapacity) return false;
    mUids.push_back(number);
    return true;
  }
  size_t mCapacity;
  std::vector<uint32_t> mUids;
};

// A protocol that keeps IMAP's seen state, for the record's handling of its file.
const zMailProtocol kIMAPSeen = {"IMAP", 143, 993, true, &IMAP_SEEN_UIDS, nullptr};

}  // namespace

// What is new, what is fetched and what is kept, from the held state and the folder's UIDs.
TEST(IMAPSeenUids, NewUidsAgainstTheSetSeen) {
  struct Case {
    const char* what;
    const char* held;
    const char* listed;
    int32_t newCount;
    std::vector<uint32_t> fetched;
    const char* next;  // null: the held text stays
  };
  const Case cases[] = {
      {"no state yet: all new", "", "7 1:3,5\r\n", 4, {1, 2, 3, 5}, "7 1:3,5\r\n"},
      {"nothing new: nothing written", "7 1:3,5\r\n", "7 1:3,5\r\n", 0, {}, nullptr},
      {"arrivals, one gone", "7 1:3,5\r\n", "7 2:3,5:7\r\n", 2, {6, 7}, "7 2:3,5:7\r\n"},
      {"a gap filled", "7 1:3,6\r\n", "7 1:6\r\n", 2, {4, 5}, "7 1:6\r\n"},
      {"another UIDVALIDITY: the folder taken as seen", "7 1:3\r\n", "8 1:4\r\n", 0, {}, "8 1:4\r\n"},
      {"and what arrives after it announced", "8 1:4\r\n", "8 1:5\r\n", 1, {5}, "8 1:5\r\n"},
      {"held ranges out of order and overlapping", "7 5,1:3,2:4\r\n", "7 1:6\r\n", 1, {6}, "7 1:6\r\n"},
      {"listing normalized", "7 1:3\r\n", "7 4,2:3,1\r\n", 1, {4}, "7 1:4\r\n"},
      {"a held text not of the form is no state", "7 1:x\r\n", "7 1:2\r\n", 2, {1, 2}, "7 1:2\r\n"},
      {"an empty folder", "7 1:3\r\n", "7 \r\n", 0, {}, "7 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zFetched fetched;
    zBuffer* next = nullptr;
    int32_t newCount = -1;
    ASSERT_TRUE(IMAP_SEEN_UIDS.follow(c.held, c.listed, &fetched, &next, &newCount));
    EXPECT_EQ(newCount, c.newCount);
    EXPECT_EQ(fetched.mUids, c.fetched);
    if (c.next == nullptr) {
      EXPECT_EQ(next, nullptr);
    } else {
      ASSERT_NE(next, nullptr);
      EXPECT_STREQ(next->mpData, c.next);
    }
    delete next;
  }
}

// A range of four thousand million UIDs costs no more than the fetch takes: the rest are
// counted, never walked one by one.
TEST(IMAPSeenUids, AHugeRangeIsCountedNotWalked) {
  zFetched fetched(3);
  zBuffer* next = nullptr;
  int32_t newCount = 0;
  ASSERT_TRUE(IMAP_SEEN_UIDS.follow("7 1:10\r\n", "7 1:4294967295\r\n", &fetched, &next, &newCount));
  EXPECT_EQ(newCount, INT32_MAX);
  EXPECT_EQ(fetched.mUids, (std::vector<uint32_t>{11, 12, 13}));
  delete next;
}

TEST(IMAPSeenUids, ListingOfTheUidsAndTheirLookUp) {
  std::vector<uint32_t> uids = {9, 5, 3, 0, 4, 1, 4, 4294967295u};
  char* listing = uidListing(42, uids.data(), static_cast<uint32_t>(uids.size()));
  ASSERT_NE(listing, nullptr);
  EXPECT_STREQ(listing, "42 1,3:5,9,4294967295\r\n");
  for (const char* seen : {"1", "3", "4", "5", "9", "4294967295"}) EXPECT_TRUE(IMAP_SEEN_UIDS.isSeen(listing, seen)) << seen;
  for (const char* unseen : {"0", "2", "6", "10", "4294967296", "x", ""}) EXPECT_FALSE(IMAP_SEEN_UIDS.isSeen(listing, unseen)) << unseen;
  delete[] listing;
  listing = uidListing(7, nullptr, 0);
  EXPECT_STREQ(listing, "7 \r\n");
  delete[] listing;
}

// Texts that are not of the form are refused, never read past: a UID of 0 or past 32 bits,
// a range without its end, a trailing comma, no UIDVALIDITY.
TEST(IMAPSeenUids, MalformedListingsAreRefused) {
  for (const char* text : {"", "7", "71:3\r\n", "7 0\r\n", "7 1:\r\n", "7 1,\r\n", "7 4294967296\r\n",
                           "4294967296 1\r\n", "7 1 2\r\n", "x 1\r\n", "7 1:0\r\n"}) {
    zUidSet set;
    EXPECT_FALSE(set.read(text)) << text;
  }
}

class IMAPSeenUidsFile : public zCheckFixture {};

// An IMAP mailbox keeps its state in imapNNNN.tw through the same replacement and lock as
// POP's cache, which stays as it was; changing the protocol back reads POP's again.
TEST_F(IMAPSeenUidsFile, ItsOwnFilePerMailbox) {
  writeFile("uidl0001.tw", "1 a\r\n.\r\n");
  mMailbox->loadSeenIds();
  EXPECT_EQ(mMailbox->isSeenId("a"), 1);
  mMailbox->setProtocol(&kIMAPSeen);
  EXPECT_EQ(mMailbox->isSeenId("a"), 0) << "the IMAP state starts empty";
  char name[MAILBOX_FILE_NAME_SIZE];
  mMailbox->seenIdsFileName(name, sizeof name);
  EXPECT_STREQ(name, "imap0001.tw");

  zFetched fetched;
  ASSERT_EQ(mMailbox->takeServerIds("7 1:2\r\n", &fetched), 1);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(fetched.mUids, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(readFile("imap0001.tw"), "7 1:2\r\n");
  EXPECT_EQ(readFile("uidl0001.tw"), "1 a\r\n.\r\n");
  EXPECT_EQ(mMailbox->isSeenId("2"), 1);

  // The other program's newer state is taken before this one writes.
  writeFile("imap0001.tw", "7 1:3\r\n");
  EXPECT_EQ(mMailbox->adoptChangedSeenIds(), 1);
  EXPECT_EQ(mMailbox->isSeenId("3"), 1);

  mMailbox->setProtocol(&POP3_PROTOCOL);
  EXPECT_EQ(mMailbox->isSeenId("a"), 1);
  mMailbox->setProtocol(&kIMAPSeen);
  mMailbox->deleteSeenIds();
  EXPECT_EQ(readFile("imap0001.tw"), "");
  EXPECT_EQ(readFile("uidl0001.tw"), "") << "a removed mailbox leaves none of its caches";
  mMailbox->setProtocol(&POP3_PROTOCOL);
}
