// A running match for the final "." line, so that finding the end costs linear time however
// the reply is split.
#include "core/pop_reply.h"

#include <cstring>

namespace {
const char kEnd[] = "\r\n.\r\n";
// The start of a reply counts as the start of a line, as if CR LF had gone before it.
const int kLineStart = 2;
}  // namespace

zPOPReply::zPOPReply(uint32_t limit) : zReplyBuffer(limit), mScanned(0), mEndMatch(kLineStart), mTerminator(-1) {}

void zPOPReply::scan(const char* data, uint32_t n) {
  for (uint32_t i = 0; i < n && mTerminator < 0; ++i) {
    if (mEndMatch == 0) {
      // Nothing matched: skip to the next CR at once.
      const void* hit = std::memchr(data + i, '\r', n - i);
      if (hit == nullptr) break;
      i = static_cast<uint32_t>(static_cast<const char*>(hit) - data);
    }
    char c = data[i];
    if (c == kEnd[mEndMatch])
      ++mEndMatch;
    else
      mEndMatch = c == '\r' ? 1 : 0;
    if (mEndMatch == 5) mTerminator = static_cast<int32_t>(mScanned + i - 2);
  }
  mScanned += n;
}

int zPOPReply::append(const char* data, uint32_t n) {
  if (n > 0 && mTerminator < 0) scan(data, n);
  return zReplyBuffer::append(data, n);
}

void zPOPReply::clear() {
  zReplyBuffer::clear();
  mScanned = 0;
  mEndMatch = kLineStart;
  mTerminator = -1;
}
