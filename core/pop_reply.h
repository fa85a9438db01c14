// zPOPReply: a POP reply being collected, watching every byte, kept or dropped, for the "."
// line that ends a multi-line reply.
#pragma once

#include <cstdint>

#include "core/reply_buffer.h"

class zPOPReply : public zReplyBuffer {
 public:
  explicit zPOPReply(uint32_t limit);

  int append(const char* data, uint32_t n) override;
  void clear() override;

  // Offset, counted over every byte appended since clear() (dropped ones too), at which the
  // terminating "." line starts (0 when the reply is that line alone); -1 until it arrives.
  int32_t findTerminator() const { return mTerminator; }

 private:
  void scan(const char* data, uint32_t n);

  uint32_t mScanned;  // bytes scanned since clear()
  int mEndMatch;      // bytes of CR LF "." CR LF matched at the end of the stream
  int32_t mTerminator;
};
