// The send-queue buffer: exact sizes, a NUL after the data, no block when empty.
#include <gtest/gtest.h>

#include <string>

#include "core/char_buffer.h"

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
