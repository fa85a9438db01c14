// zPOP3Exec: the POP3 conversation of one check: USER, PASS, STAT, UIDL, one TOP for each
// message seen for the first time, QUIT. The TOPs and the QUIT after them are pipelined.
#pragma once

#include "core/pop_exec.h"

// TOPs sent ahead of their replies. A small fixed window rather than the one a CAPA reply
// would allow: asking for CAPA costs a round trip on every check, also the many that fetch
// nothing, and the few short commands fit the smallest input buffer a server reads with.
enum { TOP_WINDOW = 8 };

// What the POP3 session waits for.
enum zPOP3State : int16_t {
  POP3_IDLE,          // nothing: before the connect and after the end
  POP3_GREETING,
  POP3_STLS_SENT,
  POP3_TLS_STARTING,  // the upgrade's handshake
  POP3_USER_SENT,
  POP3_PASS_SENT,
  POP3_STAT_SENT,
  POP3_UIDL_SENT,
  POP3_UIDL_MORE,     // the rest of the listing after its status line
  POP3_TOP_SENT,
  POP3_TOP_MORE,      // the rest of a header after its status line
  POP3_DONE           // the reply to QUIT; nothing more is collected
};

class zPOP3Exec : public zPOPExec {
 public:
  explicit zPOP3Exec(zMailServer* mailbox);

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;
  void endSession() override;

  // Queues a message whose header is to be fetched; dropped when 1000 are queued.
  void addTop(uint32_t number);

  uint32_t mTopList[MAX_TOPS];
  int32_t mTopCount;
  zPOP3State mState;

 private:
  bool awaitsReply() const override;
  void answerStatusLine(int32_t lineLength);
  void collectListing(const char* data, int32_t length);
  // USER or PASS with its argument, or a refused login when the argument cannot be sent.
  void sendLogin(const char* verb, const char* argument);
  void finishUidl();
  void finishTop(int32_t terminator);
  void requestNextTop();
  void quit();
  // The status of a refused USER or PASS: the server's response code says whether to try
  // later or whether the login itself was refused; without one, a refused password that
  // speaks of a lock means a busy mailbox.
  int16_t loginRefusal(int32_t lineLength, bool password) const;
  // Ends the check with status (a refused greeting, user name or password among them): the
  // failure, then QUIT once; the session waits for nothing more.
  void failAndQuit(int16_t status);

  bool mQuitAnswered;
  bool mQuitSent;
  // TOP replies complete so far, against mTopIndex sent.
  int32_t mTopsAnswered;
  // Bytes of a block after the reply just completed: the start of the next pipelined reply.
  const char* mpNextReply;
  int32_t mNextReplyLength;

  void receive(const char* data, int32_t length);
};
