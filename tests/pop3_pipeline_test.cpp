// Pipelined TOPs over a scripted connection: every TOP and the QUIT after them go out in one
// send after the listing, and the headers keep the listing's order however the replies arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pop3_exec.h"
#include "tests/support/check_fixture.h"

namespace {

const int kMessages = 12;

std::string topReply(int n) {
  return "+OK\r\nFrom: Sender " + std::to_string(n) + "\r\nSubject: m" + std::to_string(n) + "\r\n\r\n.\r\n";
}

std::string tops(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "TOP " + std::to_string(i) + " 100\r\n";
  return text;
}

struct PipelineCase {
  const char* name;
  size_t blockSize;
  int refused;  // the message whose TOP is refused, or 0
};

class Pop3Pipeline : public zCheckFixture {
 protected:
  void listMessages() {
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n"}) socket()->deliver(reply);
    socket()->deliver("+OK " + std::to_string(kMessages) + " 1200\r\n");
    socket()->takeSent();
    std::string listing = "+OK\r\n";
    for (int i = 1; i <= kMessages; ++i) listing += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
    socket()->deliver(listing + ".\r\n");
  }

  std::vector<std::string> headers() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < mMailbox->mMessages.mCount; ++i) texts.push_back(mMailbox->mMessages.at(i)->mText.mpChars);
    return texts;
  }
};

}  // namespace

TEST_F(Pop3Pipeline, RepliesInOneBlockSplitAtEveryByteAndWithARefusal) {
  const PipelineCase cases[] = {
      {"every reply in one block", 65536, 0},
      {"split at every byte", 1, 0},
      {"a refusal in the middle, in one block", 65536, 5},
      {"a refusal in the middle, split at every byte", 1, 5},
  };
  for (const PipelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    listMessages();
    int sends = socket()->mSends;
    EXPECT_EQ(socket()->takeSent(), tops(1, kMessages) + "QUIT\r\n") << "every TOP, then the QUIT";
    EXPECT_EQ(sends, 1) << "in one send";
    EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, POP3_TOP_SENT);

    // Every reply, and the QUIT's, as a server answering the pipeline sends them.
    std::string replies;
    for (int i = 1; i <= kMessages; ++i) replies += i == c.refused ? "-ERR no such message\r\n" : topReply(i);
    replies += "+OK Logging out.\r\n";
    socket()->deliver(replies, c.blockSize);
    EXPECT_EQ(socket()->takeSent(), "") << "nothing more as the replies complete";

    int kept = c.refused != 0 ? c.refused - 1 : kMessages;
    std::vector<std::string> expected;
    for (int i = 1; i <= kept; ++i)
      expected.push_back("From: Sender " + std::to_string(i) + "\r\nSubject: m" + std::to_string(i) + "\r\n\r\n");
    EXPECT_EQ(headers(), expected);
    EXPECT_EQ(mMailbox->mNewCount, kMessages);
    EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, POP3_DONE);
    EXPECT_EQ(mMailbox->mStatus, c.refused != 0 ? STATUS_TOP_FAILED : STATUS_LOGGED_OUT);

    socket()->peerClose();
    EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
    EXPECT_EQ(mMailbox->mStatus, c.refused != 0 ? STATUS_TOP_FAILED : STATUS_CLOSED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + (c.refused != 0 ? 60u : 900u));
    TearDown();
  }
  SetUp();
}

// The TOPs and the QUIT go out before the new cache is written and flushed to the disk, so
// that the server answers them while the cache is written; the listing becomes the cache all
// the same. The listing the server sends here has three messages more than the cache.
TEST_F(Pop3Pipeline, TheTopsGoOutBeforeTheCacheIsWritten) {
  const std::string kCached = "1 id1\r\n2 id2\r\n.\r\n";
  writeFile("uidl0001.tw", kCached);
  mMailbox->loadSeenIds();
  std::vector<std::string> cacheAtEachSend;
  startCheck();
  socket()->mOnSend = [&] { cacheAtEachSend.push_back(readFile("uidl0001.tw")); };
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n", "+OK 5 500\r\n"}) socket()->deliver(reply);
  socket()->takeSent();
  cacheAtEachSend.clear();
  const std::string kListing = "+OK\r\n1 id1\r\n2 id2\r\n3 id3\r\n4 id4\r\n5 id5\r\n.\r\n";
  socket()->deliver(kListing);
  EXPECT_EQ(socket()->takeSent(), tops(3, 5) + "QUIT\r\n");
  EXPECT_EQ(cacheAtEachSend, (std::vector<std::string>{kCached})) << "sent in one send, while the old cache was on disk";
  EXPECT_EQ(readFile("uidl0001.tw"), kListing.substr(5)) << "then the listing written";
  EXPECT_EQ(mMailbox->mNewCount, 3);
}

// Fewer new messages than the window: all their TOPs and the QUIT go out together.
TEST_F(Pop3Pipeline, FewerTopsThanTheWindowGoOutWithTheQuit) {
  startCheck();
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n", "+OK 3 300\r\n"}) socket()->deliver(reply);
  socket()->takeSent();
  socket()->deliver("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n");
  EXPECT_EQ(socket()->takeSent(), tops(1, 3) + "QUIT\r\n");
  socket()->deliver(topReply(1) + topReply(2));
  EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, POP3_TOP_SENT);
  socket()->deliver(topReply(3) + "+OK Logging out.\r\n");
  EXPECT_EQ(socket()->takeSent(), "");
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_OUT);
  EXPECT_EQ(mMailbox->mMessages.mCount, 3);
}
