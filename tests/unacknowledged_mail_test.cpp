// The store of a mailbox's unacknowledged mail: its file byte for byte, the count, texts and
// summaries it brings back, its removal on acknowledging, and damaged or hostile files read
// within their bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/unacknowledged_mail.h"
#include "tests/support/check_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

const char kFile[] = "newm0001.tw";
const std::string kFirstLine = "Tarnwell unacknowledged mail 1\n";

class UnacknowledgedMail : public zCheckFixture {
 protected:
  // The record as the program makes it at start, reading the store of mailbox 1.
  std::unique_ptr<zMailServer> restarted() {
    std::unique_ptr<zMailServer> mailbox(new zMailServer);
    mailbox->mId = 1;
    mailbox->loadUnacknowledged();
    return mailbox;
  }

  static std::vector<std::string> texts(const zMailServer& mailbox) {
    std::vector<std::string> all;
    for (int32_t i = 0; i < mailbox.mMessages.mCount; ++i) all.push_back(mailbox.mMessages.at(i)->mText.mpChars);
    return all;
  }
};

}  // namespace

// Every byte but NUL stays the byte the server sent, whatever it looks like to the file's own
// reader; a text let go for the budget is left out while the count keeps its message.
TEST_F(UnacknowledgedMail, KeptByteForByteUntilAcknowledged) {
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
  const std::vector<std::string> kTexts = {
      "From: Ren\xc3\xa9 <rene@example.org>\r\nSubject: Caf\xe9 \x1b[31mred\r\n",
      "From: a\r\nSubject: 12\n34\n\n.\r\n" + kFirstLine,
      everyByte,
  };
  mMailbox->addMessageHeader("From: acknowledged\r\n");
  mMailbox->acknowledge();
  for (const std::string& text : kTexts) mMailbox->addMessageHeader(text.c_str());
  mMailbox->addNewMessages(4);
  ASSERT_EQ(mMailbox->saveUnacknowledged(), 1);
  std::string expected = kFirstLine + "4\n";
  for (const std::string& text : kTexts) expected += std::to_string(text.size()) + "\n" + text + "\n";
  EXPECT_EQ(readFile(kFile), expected);

  std::unique_ptr<zMailServer> again = restarted();
  EXPECT_EQ(again->mNewCount, 4);
  EXPECT_EQ(texts(*again), kTexts);
  EXPECT_EQ(summaryLines(again.get()), summaryLines(mMailbox.get()));

  // Acknowledging takes them away, on disk as in memory: the next start finds none.
  again->acknowledge();
  EXPECT_FALSE(fileExists(kFile));
  EXPECT_EQ(restarted()->mNewCount, 0);
  EXPECT_EQ(restarted()->mMessages.mCount, 0);
}

// A file that is damaged, cut short, or written to harm gives at most what it holds before
// the damage, with the count and the texts held to their bounds; nothing is read past the
// bytes (the reader is given a block of exactly their size).
TEST_F(UnacknowledgedMail, DamagedFilesAreReadWithinBounds) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t count;
    std::vector<std::string> texts;
  };
  const std::string head = kFirstLine;
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"another first line", "Tarnwell unacknowledged mail 2\n1\n1\na\n", 0, {}},
      {"the first line alone", head, 0, {}},
      {"a count that is no number", head + "x\n", 0, {}},
      {"a negative count", head + "-1\n1\na\n", 0, {}},
      {"a count of ten digits", head + "1000000000\n1\na\n", 0, {}},
      {"a huge count", head + "999999999\n1\na\n", UNACKNOWLEDGED_COUNT_MAX, {"a"}},
      {"a count without its line end", head + "2", 0, {}},
      {"a text longer than the file", head + "2\n50\nabc\n", 2, {}},
      {"a text without its line end", head + "2\n3\nabcX1\nb\n", 2, {}},
      {"a length of ten digits", head + "2\n1000000003\nabc\n", 2, {}},
      {"a text with a NUL", head + "1\n3\na" + std::string(1, '\0') + "b\n", 1, {"a"}},
      {"more texts than the count", head + "1\n1\na\n1\nb\n", 1, {"a"}},
      {"fewer texts than the count", head + "5\n1\na\n", 5, {"a"}},
      {"a count of 0", head + "0\n1\na\n", 0, {}},
      {"empty texts", head + "2\n0\n\n1\nb\n", 2, {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> exact(c.bytes.begin(), c.bytes.end());
    std::vector<std::string> read;
    int32_t count = readUnacknowledgedText(exact.data(), exact.size(), [&](const char* text) { read.push_back(text); });
    EXPECT_EQ(count < 0 ? 0 : count, c.count);
    EXPECT_EQ(read, c.texts);

    writeFile(kFile, c.bytes);
    std::unique_ptr<zMailServer> mailbox = restarted();
    EXPECT_EQ(mailbox->mNewCount, c.count);
    EXPECT_EQ(texts(*mailbox), c.texts);
  }

  // Random damage to a good file: every reading stays in bounds.
  std::string good = head + "3\n";
  for (const char* text : {"From: a\r\nSubject: one\r\n", "From: b\r\n", "Subject: three\r\n"})
    good += std::to_string(std::strlen(text)) + "\n" + text + "\n";
  std::mt19937 random(19);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes.erase(at, 1 + random() % 8); break;
        default: bytes.insert(at, 1, "0123456789\n"[random() % 11]); break;
      }
      if (bytes.empty()) bytes = good;
    }
    std::vector<char> exact(bytes.begin(), bytes.end());
    int32_t texts = 0;
    int32_t count = readUnacknowledgedText(exact.data(), exact.size(), [&](const char*) { ++texts; });
    ASSERT_LE(count, UNACKNOWLEDGED_COUNT_MAX);
    if (count >= 0) {
      ASSERT_LE(texts, count);
    }
  }
}

// What is not a plain file is not read, and a file past the bound is read only up to it;
// so much text that it passes the mailbox's header budget lets the oldest go, as a check's
// headers would.
TEST_F(UnacknowledgedMail, OnlyPlainFilesAndOnlyUpToTheBounds) {
  std::filesystem::create_directory(kFile);
  EXPECT_EQ(restarted()->mNewCount, 0) << "a directory";
  std::filesystem::remove(kFile);
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(kFile, 0600), 0);
  EXPECT_EQ(restarted()->mNewCount, 0) << "a pipe, read without waiting for a writer";
  std::filesystem::remove(kFile);
#endif

  const std::string kText(100000, 'x');
  std::string bytes = kFirstLine + "200\n";
  for (int i = 0; i < 200; ++i) bytes += std::to_string(kText.size()) + "\n" + kText + "\n";
  ASSERT_GT(bytes.size(), UNACKNOWLEDGED_FILE_MAX_BYTES);
  writeFile(kFile, bytes);
  std::unique_ptr<zMailServer> mailbox = restarted();
  EXPECT_EQ(mailbox->mNewCount, 200);
  int32_t whole = static_cast<int32_t>(UNACKNOWLEDGED_FILE_MAX_BYTES / (kText.size() + 8));
  EXPECT_EQ(mailbox->mMessages.mCount, whole) << "the texts that lie wholly within the bound";
  EXPECT_LE(mailbox->mHeaderBytes, MAILBOX_HEADER_BUDGET);
  EXPECT_EQ(texts(*mailbox).back(), kText);
}
