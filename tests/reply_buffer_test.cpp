// The reply buffer's NUL bytes: each one becomes a blank, wherever it lies, and nothing else
// changes, so that the text functions see every line of a reply.
#include <gtest/gtest.h>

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
