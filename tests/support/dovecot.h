// Debian's Dovecot as a real POP3 server for a test: started on 127.0.0.1 and a free port
// with a Maildir of its own, stopped and removed with the object. It works from both
// builds: the Windows tests start it through Wine as a Unix command.
#pragma once

#include <cstdint>
#include <string>

class zDovecot {
 public:
  explicit zDovecot(int messages);
  // With TLS required: the server presents the tests' certificate of that name (see
  // tls_certs.h), offers STLS on mPort and speaks TLS from the first byte on mTlsPort.
  zDovecot(int messages, const std::string& certificate);
  // With Dovecot's oauth2 passdb beside the password: the mechanisms ("xoauth2",
  // "oauthbearer" or both, comma-separated) take an access token, which Dovecot checks at
  // the introspection endpoint (RFC 7662) introspectionUrl.
  zDovecot(int messages, const std::string& introspectionUrl, const std::string& mechanisms);
  ~zDovecot();
  zDovecot(const zDovecot&) = delete;
  zDovecot& operator=(const zDovecot&) = delete;

  // Puts count more messages into the mailbox; they are seen at the next session.
  bool deliver(int count);
  // Puts one message of the caller's own (its lines ending in LF) into the mailbox.
  bool deliverMessage(const std::string& text);

  bool mRunning;
  std::string mFailure;
  uint16_t mPort;
  uint16_t mTlsPort = 0;
  const char* mUser = "tester";
  const char* mPassword = "secret";

 private:
  bool run(const std::string& command, const std::string& arguments);
  void start(int messages, const std::string& tlsArguments);

  std::string mDir;  // a Unix path
  std::string mOAuth2Arguments;  // the oauth2 command's, empty without the passdb
  int mDelivered;
};
