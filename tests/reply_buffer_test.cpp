// The reply buffer's NUL bytes: each one becomes a blank, wherever it lies, and nothing else
// changes, so that the text functions see every line of a reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/reply_buffer.h"

TEST(ReplyBuffer, EveryNulByteBecomesABlank) {
  struct NulCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const NulCase cases[] = {
      {"none", "From: a\r\n", "From: a\r\n"},
      {"first and last", std::string("\0From: a\r\n\0", 11), " From: a\r\n "},
      {"a run of them", std::string("Subject: x\0\0\0y\r\n", 16), "Subject: x   y\r\n"},
      {"only NULs", std::string(5, '\0'), "     "},
      {"empty", "", ""},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.name);
    zReplyBuffer reply(1024);
    reply.append(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    reply.replaceNulBytes();
    EXPECT_EQ(std::string(reply.text(), reply.length()), c.text);
  }
  zReplyBuffer never(1024);
  never.replaceNulBytes();
  EXPECT_EQ(std::string(never.text()), "");
}

// A reserved block holds a reply of that size as it arrives in pieces, without a new block
// on the way; past it the block grows again; a reserve is held to the limit.
TEST(ReplyBuffer, AReservedBlockHoldsTheReplyWithoutGrowing) {
  std::string reply;
  for (int i = 1; reply.size() < 300000; ++i) reply += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
  zReplyBuffer buffer(1u << 24);
  ASSERT_TRUE(buffer.reserve(static_cast<uint32_t>(reply.size())));
  EXPECT_EQ(buffer.capacity(), reply.size() + 1);
  const char* block = buffer.text();
  for (size_t at = 0; at < reply.size(); at += 16384)
    ASSERT_EQ(buffer.append(reply.data() + at, static_cast<uint32_t>(std::min<size_t>(16384, reply.size() - at))), 1);
  EXPECT_EQ(buffer.text(), block) << "the same block throughout";
  EXPECT_EQ(std::string(buffer.text(), buffer.length()), reply);
  ASSERT_EQ(buffer.append("x", 1), 1);
  EXPECT_NE(buffer.text(), block) << "grown past the reserve";
  EXPECT_EQ(std::string(buffer.text(), buffer.length()), reply + "x");

  zReplyBuffer bounded(1000);
  ASSERT_TRUE(bounded.reserve(5000));
  EXPECT_EQ(bounded.capacity(), 1001u);
  EXPECT_TRUE(bounded.reserve(10)) << "a smaller reserve leaves the block";
  EXPECT_EQ(bounded.capacity(), 1001u);
}
