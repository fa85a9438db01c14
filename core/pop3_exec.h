// zPOP3Exec: the POP3 conversation of one check: CAPA, the login (an OAuth2 mailbox's AUTH
// XOAUTH2 or OAUTHBEARER; else AUTH PLAIN where the server offers it, else USER and PASS),
// STAT, UIDL, one TOP for each message seen for the first time, QUIT. Where the server
// offers PIPELINING the TOPs and the QUIT after them are pipelined.
#pragma once

#include "core/pop_exec.h"

// The longest TOP command ("TOP 4294967295 100\r\n"). A server that offers PIPELINING gets
// every TOP and the QUIT at once: at most MAX_TOPS of these and a QUIT (about 20 KB) are
// queued, and the send queue drains as the server reads while its replies are read.
enum { TOP_COMMAND_MAX_BYTES = 20 };

// What the server said of itself in its CAPA listing (RFC 2449), kept for one session. A
// server that refuses CAPA is an RFC 1939 server: nothing is listed, USER and PASS log in
// and every command waits for the reply to the one before it.
struct zPOP3Capabilities {
  zPOP3Capabilities();
  // Reads the listing's lines (without its status line and "." line): names in any letter
  // case, arguments after a space; what the session does not use is skipped.
  void read(const char* text, uint32_t length);

  bool mListed;  // the server answered CAPA
  bool mStls;
  bool mPipelining;
  // Kept as listed; the check asks TOP and UIDL of every server, as one that answers CAPA
  // with a short listing may still take them.
  bool mTop;
  bool mUidl;
  bool mSaslPlain;  // SASL lists PLAIN
  bool mSaslXoauth2;
  bool mSaslOauthbearer;
  // The least seconds the server wants between two logins; 0 when it names none.
  uint32_t mLoginDelay;
};

// What the POP3 session waits for.
enum zPOP3State : int16_t {
  POP3_IDLE,          // nothing: before the connect and after the end
  POP3_GREETING,
  POP3_CAPA_SENT,
  POP3_CAPA_MORE,     // the rest of the listing after its status line
  POP3_STLS_SENT,
  POP3_TLS_STARTING,  // the upgrade's handshake
  POP3_AUTH_SENT,     // a SASL exchange: a challenge or the outcome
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
  ~zPOP3Exec() override;

  void connected(int16_t ok) override;
  void dataAvailable(const char* data, int32_t length) override;
  void endSession() override;

  // Queues a message whose header is to be fetched with TOP; false once MAX_TOPS are queued.
  bool fetchMessage(uint32_t number) override;
  // The TOPs go out before the cache is written (and flushed to the disk).
  void fetchesNamed() override;

  uint32_t mTopList[MAX_TOPS];
  int32_t mTopCount;
  zPOP3State mState;
  zPOP3Capabilities mCapabilities;

 private:
  bool awaitsReply() const override;
  void answerStatusLine(int32_t lineLength);
  void collectListing(const char* data, int32_t length);
  // CAPA, after the greeting and again once STLS has made the connection TLS.
  void askCapabilities();
  // What follows the capabilities: STLS where the mailbox wants it, else the login.
  void afterCapabilities();
  // An OAuth2 mailbox's bearer mechanism, else AUTH PLAIN where the server lists it, else
  // USER.
  void startLogin();
  // USER or PASS with its argument, or a refused login when the argument cannot be sent.
  void sendLogin(const char* verb, const char* argument);
  // AUTH PLAIN (RFC 4616) with the initial response where the command fits the line RFC
  // 5034 allows it, else the response after the server's empty challenge.
  void sendAuthPlain();
  // The access token: OAUTHBEARER (RFC 7628) where the server lists it and not XOAUTH2,
  // else XOAUTH2, listed or not (Microsoft's servers take it without listing it), its
  // response on its own line after the server's empty challenge, as Microsoft's want it.
  void sendAuthBearer();  // AUTH with a response (a heap text ending in CRLF, taken over and wiped): with the command
  // where initialResponse allows it and the line fits, else on its own line after the
  // server's empty challenge, as the OAuth2 mechanisms of some servers want their token.
  void startSasl(const char* mechanism, char* response, bool initialResponse);
  // A "+" line during a SASL exchange: the response still held back; when all was sent, the
  // bearer mechanisms' reply to the error the server sends as a challenge, or else the
  // cancel that ends an exchange the server disputes (RFC 5034).
  void answerChallenge();
  // The login was accepted: STAT.
  void loggedIn();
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
  bool mTlsStarted;  // STLS made the connection TLS
  bool mLoggedIn;    // the server accepted the login: LOGIN-DELAY counts from it
  // A SASL response held back for the server's empty challenge; a secret, wiped when freed.
  char* mpSaslResponse;
  bool mSaslCancelled;  // "*" was sent: what comes is the exchange's refusal
  // What a bearer mechanism answers the server's error challenge with (XOAUTH2 an empty
  // line, OAUTHBEARER the %x01 RFC 7628 asks for); null for one without such a step.
  const char* mpSaslErrorReply;
  // Whether the TOPs were asked for, TOPs sent so far, and their replies complete so far.
  bool mTopsRequested;
  int32_t mTopIndex;
  int32_t mTopsAnswered;
  // Bytes of a block after the reply just completed: the start of the next pipelined reply.
  const char* mpNextReply;
  int32_t mNextReplyLength;

  void receive(const char* data, int32_t length);
};
