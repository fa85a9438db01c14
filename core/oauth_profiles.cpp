// The providers' endpoints and scopes, and the names the settings give the profiles.
#include "core/oauth_profiles.h"

#include <cstdio>
#include <cstring>

#include "core/access_token.h"

namespace {

// One row per provider the program knows; "%s" in Microsoft's stands for the tenant.
struct zProfileRow {
  int16_t profile;
  const char* name;
  // This and the other texts below go to snprintf as formats with the tenant as the one argument.
  // A row without "%s" ignores it; a literal percent sign would have to be doubled.
  const char* authorize;
  const char* token;
  const char* deviceCode;
  const char* scope;
};

// The first row is also the fallback of oauthProfileName, so Microsoft has to stay first.
const zProfileRow kProfiles[] = {
    {OAUTH_MICROSOFT, "Microsoft", "https://login.microsoftonline.com/%s/oauth2/v2.0/authorize",
     "https://login.microsoftonline.com/%s/oauth2/v2.0/token",
     "https://login.microsoftonline.com/%s/oauth2/v2.0/devicecode",
     // One sign-in serves a POP3 or an IMAP mailbox of the account.
     "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/IMAP.AccessAsUser.All "
     "offline_access"},
    {OAUTH_GOOGLE, "Google", "https://accounts.google.com/o/oauth2/v2/auth",
     "https://oauth2.googleapis.com/token", "", "https://mail.google.com/"},
};

const char* const kOtherName = "Other";
// Indexed by zOAuthTenant, so the order must follow its values 0 to 2.
const char* const kTenantNames[] = {"consumers", "organizations", "common"};

// Writes format with tenant into a field of size bytes; false when it does not fit.
bool fill(char* field, size_t size, const char* format, const char* tenant) {
  // snprintf returns the length the whole text needs, without its NUL: in a field of 512 bytes 511
  // characters fit, while 512 are cut and count as a failure.
  int written = std::snprintf(field, size, format, tenant);
  return written >= 0 && static_cast<size_t>(written) < size;
}

}  // namespace

// A profile with a row returns from inside the loop; one without falls through to the typed texts,
// so an unknown number is treated like Other.
bool oauthEndpoints(const zOAuthSettings& settings, zOAuthEndpoints* endpoints) {
  *endpoints = zOAuthEndpoints();
  bool fits = true;
  const char* tenant = oauthTenantName(settings.mTenant);
  for (const zProfileRow& row : kProfiles) {
    if (row.profile != settings.mProfile) continue;
    fits = fill(endpoints->authorize, sizeof endpoints->authorize, row.authorize, tenant) &&
           fill(endpoints->token, sizeof endpoints->token, row.token, tenant) &&
           fill(endpoints->deviceCode, sizeof endpoints->deviceCode, row.deviceCode, tenant) &&
           fill(endpoints->scope, sizeof endpoints->scope, row.scope, tenant);
    // The chain stops at the first text that does not fit, so the fields before it are already
    // filled and must be emptied.
    if (!fits) *endpoints = zOAuthEndpoints();
    return fits;
  }
  const char* typed[] = {settings.mpAuthorizeEndpoint, settings.mpTokenEndpoint, settings.mpScope};
  char* fields[] = {endpoints->authorize, endpoints->token, endpoints->scope};
  const size_t sizes[] = {sizeof endpoints->authorize, sizeof endpoints->token, sizeof endpoints->scope};
  // The typed text is an argument, not the format, so a "%20" in it stays as typed. A null text
  // becomes empty.
  for (int i = 0; i < 3 && fits; ++i) fits = fill(fields[i], sizes[i], "%s", typed[i] != nullptr ? typed[i] : "");
  // Authorize endpoint and scope may stay empty.
  fits = fits && endpoints->token[0] != '\0';
  if (!fits) *endpoints = zOAuthEndpoints();
  return fits;
}

const char* oauthProfileName(int16_t profile) {
  for (const zProfileRow& row : kProfiles)
    if (row.profile == profile) return row.name;
  return profile == OAUTH_OTHER ? kOtherName : kProfiles[0].name;
}

// Letter case counts: "google" matches no row and gives OAUTH_MICROSOFT.
int16_t oauthProfileFromName(const char* name) {
  for (const zProfileRow& row : kProfiles)
    if (std::strcmp(row.name, name) == 0) return row.profile;
  return std::strcmp(name, kOtherName) == 0 ? OAUTH_OTHER : OAUTH_MICROSOFT;
}

// The range check guards the index: -1 or 3 gives "common".
const char* oauthTenantName(int16_t tenant) {
  return tenant >= TENANT_CONSUMERS && tenant <= TENANT_COMMON ? kTenantNames[tenant] : kTenantNames[TENANT_COMMON];
}

int16_t oauthTenantFromName(const char* name) {
  for (int16_t tenant = TENANT_CONSUMERS; tenant <= TENANT_COMMON; ++tenant)
    if (std::strcmp(kTenantNames[tenant], name) == 0) return tenant;
  return TENANT_COMMON;
}
