// zPOP2Exec: the POP2 conversation of one check: HELO with user name and password, the
// message count, QUIT. It finds no new messages and fetches no headers.
#pragma once

#include "core/pop_exec.h"

class zPOP2Exec : public zPOPExec {
 public:
  explicit zPOP2Exec(zMailServer* mailbox);

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;

 private:
  void endOverlongLine();
  // Sends QUIT and ends the check with status; the reply to QUIT is not waited for.
  void failAndQuit(int16_t status);
};
