// A mailbox's sign-in settings and the access token it holds in memory.
#include "core/access_token.h"

#include <initializer_list>

#include "core/mail_account.h"
#include "core/mail_server.h"

zOAuthSettings::~zOAuthSettings() { release(); }

// other must be a different object, since release() runs first and would empty it too.
bool zOAuthSettings::copyFrom(const zOAuthSettings& other) {
  release();
  // Both arrays list the fields in the same order, paired by index; a new text field belongs in
  // both, in the loop's count and in release().
  char** mine[] = {&mpAuthorizeEndpoint, &mpTokenEndpoint, &mpScope,          &mpClientId,
                   &mpClientSecret,      &mpRefreshToken,  &mpStoredClientSecret, &mpStoredRefreshToken};
  char* const theirs[] = {other.mpAuthorizeEndpoint, other.mpTokenEndpoint, other.mpScope,
                          other.mpClientId,          other.mpClientSecret,  other.mpRefreshToken,
                          other.mpStoredClientSecret, other.mpStoredRefreshToken};
  for (int i = 0; i < 8; ++i) {
    zMailServer::replaceText(mine[i], theirs[i]);
    // A null copy of a non-null text means the copy failed, so the partial set is dropped.
    if (theirs[i] != nullptr && *mine[i] == nullptr) {
      release();
      return false;
    }
  }
  mSignIn = other.mSignIn;
  mProfile = other.mProfile;
  mTenant = other.mTenant;
  return true;
}

void zOAuthSettings::release() {
  for (char** text : {&mpAuthorizeEndpoint, &mpTokenEndpoint, &mpScope, &mpClientId, &mpClientSecret,
                      &mpRefreshToken, &mpStoredClientSecret, &mpStoredRefreshToken}) {
    // Nulling each pointer lets release() run again, as when the destructor follows a failed
    // copyFrom.
    freeSecretText(*text);
    *text = nullptr;
  }
  mSignIn = SIGN_IN_PASSWORD;
  mProfile = OAUTH_MICROSOFT;
  mTenant = TENANT_COMMON;
}

zAccessToken::~zAccessToken() { forget(); }

bool zAccessToken::usableAt(uint32_t now) const {
  // mExpiry > now comes first because the unsigned subtraction would wrap. With mExpiry 1000, the
  // token serves at 879 but not at 880.
  return mpToken != nullptr && mpToken[0] != '\0' && mExpiry > now &&
         mExpiry - now > ACCESS_TOKEN_MARGIN_SECONDS;
}

bool zAccessToken::keep(const char* token, uint32_t expiresIn, uint32_t now) {
  forget();
  zMailServer::replaceText(&mpToken, token);
  if (mpToken == nullptr) return false;
  // Summed in 64 bits and capped: 4294967000 + 3600 would wrap to 3304 and look long expired.
  uint64_t expiry = static_cast<uint64_t>(now) + (expiresIn != 0 ? expiresIn : ACCESS_TOKEN_DEFAULT_SECONDS);
  mExpiry = expiry > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(expiry);
  return true;
}

void zAccessToken::forget() {
  freeSecretText(mpToken);
  mpToken = nullptr;
  mExpiry = 0;
}
