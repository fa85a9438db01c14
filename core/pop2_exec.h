// zPOP2Exec: the POP2 conversation of one check: HELO with user name and password, the
// message count, QUIT. It finds no new messages and fetches no headers.
#pragma once

#include "core/pop_exec.h"

// What the POP2 session waits for.
enum zPOP2State : int16_t {
  POP2_IDLE,       // nothing: before the connect, after a failure's QUIT and after the end
  POP2_GREETING,
  POP2_HELO_SENT,
  POP2_QUIT_SENT,
  POP2_DONE        // QUIT was answered; what follows changes nothing
};

class zPOP2Exec : public zPOPExec {
 public:
  explicit zPOP2Exec(zMailServer* mailbox);

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;
  void endSession() override;

  zPOP2State mState;

 private:
  bool awaitsReply() const override;
  void endOverlongLine();
  // Sends QUIT and ends the check with status; the reply to QUIT is not waited for.
  void failAndQuit(int16_t status);
};
