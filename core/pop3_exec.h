// zPOP3Exec: the POP3 conversation of one check: USER, PASS, STAT, UIDL, one TOP for each
// message seen for the first time, QUIT.
#pragma once

#include "core/pop_exec.h"

enum { MAX_TOPS = 1000 };

class zPOP3Exec : public zPOPExec {
 public:
  explicit zPOP3Exec(zMailServer* mailbox);

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;

  // Queues a message whose header is to be fetched; dropped when 1000 are queued.
  void addTop(uint32_t number);

  uint32_t mTopList[MAX_TOPS];
  int32_t mTopCount;

 private:
  void answerStatusLine(int32_t lineLength);
  void collectListing(const char* data, int32_t length);
  // USER or PASS with its argument, or a refused login when the argument cannot be sent.
  void sendLogin(const char* verb, const char* argument);
  void finishUidl();
  void finishTop(int32_t terminator);
  void requestNextTop();
  void quit();
  // A refused greeting, user name or password: QUIT, then the failure status given.
  void refuseLogin(int16_t status);
  // The status of a refused USER or PASS: the server's response code says whether to try
  // later or whether the login itself was refused; without one, a refused password that
  // speaks of a lock means a busy mailbox.
  int16_t loginRefusal(int32_t lineLength, bool password) const;
  void failAndQuit(int16_t status);

  bool mQuitAnswered;
};
