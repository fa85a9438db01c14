// Debian's Dovecot as a real POP3 server for a test, and IMAP server on request: started on
// 127.0.0.1 and free ports with a Maildir of its own, stopped and removed with the object.
// It works from both builds: the Windows tests start it through Wine as a Unix command.
#pragma once

#include <cstdint>
#include <string>

// What an instance serves beyond the POP3 of the plain constructors.
struct zDovecotSetup {
  int messages = 0;
  // As the second constructor's: TLS required, with this certificate of tls_certs.h.
  std::string certificate;
  // IMAP too: on mImapPort (offering STARTTLS when there is a certificate; Dovecot takes
  // LOGIN from loopback either way) and, with a certificate, implicit TLS on mImapsPort.
  bool imap = false;
  // The password instead of mPassword's default (mPassword holds it once the server has
  // started): any bytes but NUL, LF and ":".
  std::string password;
  // As the third constructor's: Dovecot's oauth2 passdb for these mechanisms, beside the
  // password; empty for none.
  std::string oauth2Mechanisms;
  std::string introspectionUrl;
};

class zDovecot {
 public:
  explicit zDovecot(int messages);
  // With TLS required: the server presents the tests' certificate of that name (see
  // tls_certs.h), offers STLS on mPort and speaks TLS from the first byte on mTlsPort.
  zDovecot(int messages, const std::string& certificate);
  explicit zDovecot(const zDovecotSetup& setup);
  // With Dovecot's oauth2 passdb beside the password: the mechanisms ("xoauth2",
  // "oauthbearer" or both, comma-separated) take an access token, which Dovecot checks at
  // the introspection endpoint (RFC 7662) introspectionUrl.
  zDovecot(int messages, const std::string& introspectionUrl, const std::string& mechanisms);
  ~zDovecot();
  zDovecot(const zDovecot&) = delete;
  zDovecot& operator=(const zDovecot&) = delete;

  // Puts count more messages into the mailbox's folder (IMAP's names: INBOX or one made by
  // createFolder), renamed into its new/ as a delivery does: a POP3 session sees them at the
  // next session, an IMAP session in IDLE at once.
  bool deliver(int count, const std::string& folder = "INBOX");
  // An IMAP folder beside INBOX, empty.
  bool createFolder(const std::string& folder);
  // Makes the folder's next session number its messages anew under a new UIDVALIDITY, as a
  // server does whose index was lost. Between sessions only.
  bool renewUidValidity(const std::string& folder = "INBOX");
  // Puts one message of the caller's own (its lines ending in LF) into the mailbox.
  bool deliverMessage(const std::string& text);

  bool mRunning;
  std::string mFailure;
  uint16_t mPort;
  uint16_t mTlsPort = 0;
  uint16_t mImapPort = 0;
  uint16_t mImapsPort = 0;
  const char* mUser = "tester";
  const char* mPassword = "secret";

 private:
  std::string mOwnPassword;  // zDovecotSetup's, empty for the default

  // environment: NAME=VALUE words the script is started with.
  bool run(const std::string& command, const std::string& arguments,
           const std::string& environment = "");
  void start(int messages, const std::string& tlsArguments);
  std::string tlsStartArguments(const std::string& certificate);

  std::string mDir;  // a Unix path
  bool mImap = false;
  bool mImaps = false;
  int mDelivered;
  std::string mOAuth2Arguments;  // the oauth2 command's, empty without the passdb
};
