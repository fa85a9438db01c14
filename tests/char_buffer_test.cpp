// The send-queue buffer: exact sizes, a NUL after the data, no block when empty.
#include <gtest/gtest.h>

#include <string>

#include "net/char_buffer.h"
#include "tests/support/allocation_watch.h"

TEST(CharBuffer, AppendAndConsumeKeepTheBytesInOrder) {
  zCharBuffer queue;
  EXPECT_EQ(queue.mLength, 0u);
  EXPECT_EQ(queue.mpChars, nullptr);
  queue.append("USER bob\r\n", 10);
  queue.append("PASS x\r\n", 8);
  ASSERT_EQ(queue.mLength, 18u);
  EXPECT_EQ(std::string(queue.mpChars), "USER bob\r\nPASS x\r\n");
  queue.consume(4);
  EXPECT_EQ(queue.mLength, 14u);
  EXPECT_EQ(std::string(queue.mpChars), " bob\r\nPASS x\r\n");
  EXPECT_EQ(queue.mpChars[14], '\0');
  queue.consume(14);
  EXPECT_EQ(queue.mLength, 0u);
  EXPECT_EQ(queue.mpChars, nullptr);
  queue.append("a", 1);
  queue.consume(5);
  EXPECT_EQ(queue.mLength, 0u);
  EXPECT_EQ(queue.mpChars, nullptr);
}

// The password passes through the send queue: no block of it is freed with the password in.
TEST(CharBuffer, BlocksAreClearedBeforeTheyAreFreed) {
  const std::string kCommand = "PASS s3cret\r\n";
  auto watch = [](const zCharBuffer& queue) { allocwatch::watch(queue.mpChars, queue.mLength + 1); };
  zCharBuffer queue;
  queue.append(kCommand.data(), static_cast<uint32_t>(kCommand.size()));
  watch(queue);
  queue.append("STAT\r\n", 6);  // a new block; the old one goes
  EXPECT_EQ(allocwatch::freedBytes(), std::string(kCommand.size() + 1, '\0'));
  watch(queue);
  queue.consume(3);  // a partial send
  EXPECT_EQ(allocwatch::freedBytes(), std::string(kCommand.size() + 7, '\0'));
  watch(queue);
  queue.consume(queue.mLength);  // all sent
  EXPECT_EQ(allocwatch::freedBytes(), std::string(kCommand.size() + 4, '\0'));
  {
    zCharBuffer unsent;
    unsent.append(kCommand.data(), static_cast<uint32_t>(kCommand.size()));
    watch(unsent);
  }
  EXPECT_EQ(allocwatch::freedBytes(), std::string(kCommand.size() + 1, '\0')) << "freed with the queue";
}
