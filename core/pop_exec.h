// zPOPExec: what the POP sessions share beyond every session's part: the reply collected in
// POP's framing (status lines, multi-line replies ending in a "." line) and the reading of
// status lines.
#pragma once

#include <cstdint>

#include "core/mail_session.h"
#include "core/pop_reply.h"

class zPOPExec : public zMailSession {
 public:
  explicit zPOPExec(zMailServer* mailbox);

  void endSession() override;

  zPOPReply mReply;

 protected:
  void replyAwaited() override;
  // Adds received bytes to the status line being collected. Returns the length of the
  // kept line once its LF has arrived, 0 while more is to come, -1 when the line passed
  // MAX_STATUS_LINE_BYTES. The bytes after the LF are left in mpRest and mRestLength.
  int32_t collectStatusLine(const char* data, int32_t length);
  // Whether the collected status line starts with prefix, within its own bytes.
  bool statusStartsWith(int32_t lineLength, const char* prefix) const;
  bool statusContains(int32_t lineLength, const char* word) const;
  // Whether a "-ERR" status line carries the response code, as "-ERR [CODE]" or with more
  // detail after it ("[CODE/DETAIL]"); letter case aside.
  bool statusHasCode(int32_t lineLength, const char* code) const;
  // The decimal number at offset of the collected status line, held to 32 signed bits.
  int32_t statusNumber(int32_t lineLength, int32_t offset) const;

  const char* mpRest;
  int32_t mRestLength;

 private:
  uint32_t mStatusLineBytes;  // bytes of the status line read so far, kept or not
};
