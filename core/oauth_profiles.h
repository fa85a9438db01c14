// The OAuth2 providers a mailbox can sign in with, and the one table of their authorize,
// token and device-code endpoints and scopes. "Other" has no row: its user types them.
#pragma once

#include <cstddef>
#include <cstdint>

enum zOAuthProfile : int16_t { OAUTH_MICROSOFT = 0, OAUTH_GOOGLE = 1, OAUTH_OTHER = 2 };

// The Microsoft identity platform's tenant in its endpoints: personal accounts, work and
// school accounts, or either.
enum zOAuthTenant : int16_t { TENANT_CONSUMERS = 0, TENANT_ORGANIZATIONS = 1, TENANT_COMMON = 2 };

// Bounds of the endpoint and scope texts, with their NUL.
enum { OAUTH_URL_SIZE = 512, OAUTH_SCOPE_SIZE = 512 };

// What a sign-in or a token refresh talks to. deviceCode is empty where the provider offers
// no device-code flow for mail (Google, Other).
struct zOAuthEndpoints {
  char authorize[OAUTH_URL_SIZE];
  char token[OAUTH_URL_SIZE];
  char deviceCode[OAUTH_URL_SIZE];
  char scope[OAUTH_SCOPE_SIZE];
};

struct zOAuthSettings;

// The endpoints of a mailbox's profile: the table's row (Microsoft's with its tenant), or
// the texts the user typed for Other. False, with endpoints emptied, when Other lacks its
// token endpoint or a text does not fit.
bool oauthEndpoints(const zOAuthSettings& settings, zOAuthEndpoints* endpoints);

// "Microsoft", "Google" or "Other", as the settings file and Mailbox Settings name a
// profile; an unknown name reads as Microsoft.
const char* oauthProfileName(int16_t profile);
int16_t oauthProfileFromName(const char* name);
// "consumers", "organizations" or "common"; an unknown name reads as common.
const char* oauthTenantName(int16_t tenant);
int16_t oauthTenantFromName(const char* name);
