// The copy of a mailbox's account a check works on.
#include "core/mail_account.h"

#include <cstring>
#include <initializer_list>

#include "platform/wipe.h"

// Takes text allocated with new[] and ended by a NUL, or null; the length has to be measured
// before the wipe destroys the text it is read from.
void freeSecretText(char* text) {
  if (text == nullptr) return;
  wipeBytes(text, std::strlen(text));
  delete[] text;
}

namespace {

// A missing text and an empty one are the same account.
bool sameText(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

int16_t signInOf(const zMailServer& record) { return record.usesOAuth2() ? SIGN_IN_OAUTH2 : SIGN_IN_PASSWORD; }

}  // namespace

// The texts must start as null because copyFrom begins with release, which frees whatever they
// point to.
zMailAccount::zMailAccount()
    : mpUserName(nullptr), mpServerName(nullptr), mpPassword(nullptr), mPort(0),
      mSecurity(SECURITY_NONE), mpProtocol(nullptr), mpFolder(nullptr), mUnreadOnly(false), mPin(),
      mSignIn(SIGN_IN_PASSWORD), mpAccessToken(nullptr) {}

zMailAccount::~zMailAccount() { release(); }

bool zMailAccount::copyFrom(const zMailServer& record) {
  release();
  zMailServer::replaceText(&mpUserName, record.mpUserName);
  zMailServer::replaceText(&mpServerName, record.mpServerName);
  zMailServer::replaceText(&mpPassword, record.mpPassword);
  zMailServer::replaceText(&mpFolder, record.mpFolder);
  mSignIn = signInOf(record);
  // The token is copied only for an OAuth2 record; under password sign-in mpAccessToken stays null
  // even if the record holds one.
  const char* token = mSignIn == SIGN_IN_OAUTH2 ? record.mAccessToken.mpToken : nullptr;
  zMailServer::replaceText(&mpAccessToken, token);
  // Failure shows as a null copy of a text that was not null; a text missing in the record is no
  // failure. One failed copy releases them all, so no half-filled account remains.
  if ((record.mpFolder != nullptr && mpFolder == nullptr) ||
      (record.mpUserName != nullptr && mpUserName == nullptr) ||
      (record.mpServerName != nullptr && mpServerName == nullptr) ||
      (record.mpPassword != nullptr && mpPassword == nullptr) || (token != nullptr && mpAccessToken == nullptr)) {
    release();
    return false;
  }
  mPort = record.mPort;
  mSecurity = record.mSecurity;
  // The protocol is shared, not copied: release only clears this pointer, and matches compares it
  // by address.
  mpProtocol = record.mpProtocol;
  mUnreadOnly = record.mUnreadOnly;
  std::memcpy(mPin, record.mPin, sizeof mPin);
  return true;
}

// The access token is left out, so a record given a new token during a check still matches, while
// a changed sign-in kind does not.
bool zMailAccount::matches(const zMailServer& record) const {
  return sameText(mpUserName, record.mpUserName) && sameText(mpServerName, record.mpServerName) &&
         sameText(mpPassword, record.mpPassword) && mPort == record.mPort &&
         mSecurity == record.mSecurity && mpProtocol == record.mpProtocol &&
         sameText(mpFolder, record.mpFolder) && mUnreadOnly == record.mUnreadOnly && std::strcmp(mPin, record.mPin) == 0 &&
         mSignIn == signInOf(record);
}

void zMailAccount::release() {
  // Going through the members' addresses lets each one be set to null after it is freed, so
  // release may run again, as it does in the destructor after a failed copyFrom.
  for (char** text : {&mpUserName, &mpServerName, &mpPassword, &mpFolder, &mpAccessToken}) {
    freeSecretText(*text);
    *text = nullptr;
  }
  mPort = 0;
  mSecurity = SECURITY_NONE;
  mpProtocol = nullptr;
  mUnreadOnly = false;
  mSignIn = SIGN_IN_PASSWORD;
  wipeBytes(mPin, sizeof mPin);
}
