// Debian's Dovecot as a real POP3 server for a test: started on 127.0.0.1 and a free port
// with a Maildir of its own, stopped and removed with the object. It works from both
// builds: the Windows tests start it through Wine as a Unix command.
#pragma once

#include <cstdint>
#include <string>

class zDovecot {
 public:
  explicit zDovecot(int messages);
  ~zDovecot();
  zDovecot(const zDovecot&) = delete;
  zDovecot& operator=(const zDovecot&) = delete;

  // Puts count more messages into the mailbox; they are seen at the next session.
  bool deliver(int count);

  bool mRunning;
  std::string mFailure;
  uint16_t mPort;
  const char* mUser = "tester";
  const char* mPassword = "secret";

 private:
  bool run(const std::string& command, const std::string& arguments);

  std::string mDir;  // a Unix path
  int mDelivered;
};
