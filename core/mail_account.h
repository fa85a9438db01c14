// zMailAccount: what a check sends to or checks of its server, copied from the mailbox record
// when the check starts, so that the record may be edited (its texts replaced and freed)
// while the check runs; the new settings serve the next check.
#pragma once

#include <cstdint>

#include "core/mail_server.h"

class zMailAccount {
 public:
  zMailAccount();
  ~zMailAccount();
  zMailAccount(const zMailAccount&) = delete;
  zMailAccount& operator=(const zMailAccount&) = delete;

  // Copies the record's account; false, holding nothing, without memory for the texts.
  bool copyFrom(const zMailServer& record);
  // Whether the record still holds this account: the results of a check of it belong there.
  bool matches(const zMailServer& record) const;
  // Wipes the texts (the password among them) and lets them go.
  void release();

  char* mpUserName;
  char* mpServerName;
  char* mpPassword;
  int16_t mPort;
  int16_t mSecurity;
  const zMailProtocol* mpProtocol;
  char* mpFolder;
  bool mUnreadOnly;
  char mPin[PIN_TEXT_SIZE];
  // SIGN_IN_OAUTH2: the login sends mpAccessToken (the record's, as the check started)
  // instead of the password.
  int16_t mSignIn;
  char* mpAccessToken;
};

// Clears a text that held a secret (a password, a command carrying one), then frees it.
void freeSecretText(char* text);
