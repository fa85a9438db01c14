// zMailSession: what every session of a check shares, whatever its protocol: the connection
// and its lookup, sending commands, the time limits, the protocol trace, the outcome and the
// end of the check. A session tells its mailbox what it found only through zCheckedMailbox.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/checked_mailbox.h"
#include "core/limits.h"
#include "core/mail_account.h"
#include "net/socket_exec.h"

class zExecSocket;
class zMailServer;

// An OAuth2 login's SASL exchange, as every protocol with SASL sends it: OAUTHBEARER (RFC
// 7628) where the server lists it and not XOAUTH2, else XOAUTH2, listed or not (Microsoft's
// servers take it without listing it).
struct zBearerSasl {
  const char* mechanism;  // "XOAUTH2" or "OAUTHBEARER"
  bool oauthbearer;
  // The initial response in base64: a heap text holding the token, to be freed with
  // freeSecretText; null without memory.
  char* response;
  // What answers the error the server sends as a challenge, with its CRLF: XOAUTH2 an empty
  // line, OAUTHBEARER the %x01 RFC 7628 asks for.
  const char* errorReply;
};

// The outcome of a session, decided where its protocol decides it: succeeded once the server
// answered everything the check asked, failed with the status in mFailureStatus once a
// failure was found (a failure wins over a success before or after it). A session whose
// server closes or falls silent while its outcome is open fails with that as its status.
enum : int16_t { SESSION_OPEN = 0, SESSION_SUCCEEDED = 1, SESSION_FAILED = 2 };

extern int GLBTraceEnabled;

class zMailSession : public zSocketExec, public zMessageFetch {
 public:
  explicit zMailSession(zMailServer* mailbox);
  ~zMailSession() override;

  void hostResolved(int16_t ok) override;
  void socketClosed() override;
  virtual void endSession();
  virtual void tick(uint32_t timerId);
  // The network the connection ran on is gone (the machine woke from sleep, or its addresses
  // changed): the check ends now, failed as a close before its end fails it, and is retried.
  void abandon();
  // Whether the session stays connected after its check, waiting for the server's news of
  // new mail (IMAP IDLE); such a session outlives the check that ended well.
  virtual bool idling() const { return false; }
  // The mailbox's interval has passed: an idling session ends, so that a full check runs.
  virtual void stopIdling() {}
  // A session that fetches nothing takes no message.
  bool fetchMessage(uint32_t number) override;

  // A length of -1 means the text's length.
  void sendCommand(const char* text, int32_t length);
  void traceProtocol(int incoming, const char* data, int32_t length);
  // A line of the trace that is no traffic, such as where TLS starts.
  void traceMark(const char* text);

  int16_t mTimeLimit;
  int16_t mOutcome;
  int32_t mTicks;
  zExecSocket* mpSocket;
  // The account this check works on, copied from the record when it started.
  zMailAccount mAccount;
  // Ticks since the last command was sent, against REPLY_TOTAL_TICKS.
  int32_t mReplyTicks;
  // The failure the check ends with, once one was found; 0 while none.
  int16_t mFailureStatus;

 protected:
  void openConnection(const char* host, int16_t port);
  // The connect's outcome, alike in every protocol: true when the greeting is to be waited
  // for, false when the check has ended.
  bool awaitGreeting(int16_t ok);
  // Whether the protocol waits for a reply that received bytes belong to.
  virtual bool awaitsReply() const = 0;
  // A command went out or the connection opened: a new reply is awaited.
  virtual void replyAwaited() {}
  // Received bytes count against the silence limit while a reply is awaited.
  void noteReceived();
  // The server has answered everything the check asked; unless a failure was found.
  void succeed();
  // Sends "<verb> <arguments>\r\n" that carries a secret: the trace gets traceText instead.
  void sendSecretCommand(const char* command, const char* traceText);
  // Speaks TLS with the mailbox's server from here on; false when it could not begin.
  bool startTls();
  // Whether the record still holds the account this check started with: only then do the
  // check's results (status, address, counts, seen state, headers) reach it. A check whose
  // copy could not be made ends inside its start, before the record could change.
  bool accountCurrent() const;
  // The mailbox as the protocol reports to it: status, count, the ids on the server, the
  // headers. Null once the record holds another account, so that nothing reaches it.
  zCheckedMailbox* record() const;
  // Shows a status of the check in the record (a refused login suspends it there).
  void showStatus(int16_t status);
  // Keeps the server's address in the record for the next check; 0 forgets it.
  void keepAddress(uint32_t address);
  // The next check comes no sooner than earliest (a server's own wait between logins).
  void delayNextCheck(uint32_t earliest);
  // Tells the record the check has ended with its outcome. A check whose mailbox was edited
  // meanwhile is followed soon by one of the new settings.
  void endCheck();
  // The session goes on after its check ended well: its outcome is open again, so that a
  // close or silence from here fails it and is retried.
  void reopenOutcome();
  // Whether the record lets a session stay connected after its check.
  bool mayIdle() const;
  // New mail while idling: the record takes its turn for a check again; false when it cannot.
  bool resumeCheck();
  // The check ended while the session goes on idling: its new mail is told soon, not at the
  // record's next tick.
  void announceSoon();
  // Records the failure the check ends with and shows it.
  void setFailure(int16_t status);
  // Shows a step of the check unless a failure was found before it.
  void showProgress(int16_t status);
  // The account's SASL PLAIN response (RFC 4616: no authorization identity, the user name
  // and the password, each after a NUL) in base64: a heap text holding a secret, to be freed
  // with freeSecretText; null without memory.
  char* plainResponse() const;
  // The OAuth2 mailbox's bearer exchange, chosen from the mechanisms the server listed.
  zBearerSasl bearerSasl(bool xoauth2Listed, bool oauthbearerListed) const;
  // The status of a refused SASL exchange or password: for an OAuth2 mailbox "Sign in again",
  // its token forgotten so that the next check asks for a new one.
  int16_t refusedLogin();
  // A heap text made of the parts (null parts count as empty); null when out of memory.
  static char* joinCommand(const char* const* parts, int count);
  // Whether a text may stand in a command: a CR or LF would start a second one.
  static bool isCommandArgument(const char* text);

 private:
  // Opens the session's trace log on first use; false when it cannot be opened.
  bool openTrace();
  void closeTrace();

  zMailServer* mpMailbox;
  bool mAccountCopied;  // false only when there was no memory for the copy
  FILE* mpTrace;
};
