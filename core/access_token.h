// The OAuth2 side of a mailbox: its sign-in settings, the access token held in memory, and
// the asynchronous request through which the record gets a token from the controller.
//
// The exchange, all on the program's one thread:
//  1. A check of an OAuth2 mailbox is due, and its access token is missing or expires within
//     ACCESS_TOKEN_MARGIN_SECONDS. The record (without a refresh token it shows "Sign in
//     again" and is suspended instead) calls GLBBoc->requestAccessToken(record) and waits,
//     its check not yet started.
//  2. The controller asks the token endpoint (oauthEndpoints of record->mOAuth) for a token
//     with grant_type=refresh_token, and returns at once: true when the request is under
//     way, false when none could be started (that is taken as an unreachable endpoint).
//     It never answers inside requestAccessToken.
//  3. Later, from the message loop, the controller calls record->takeAccessToken(answer)
//     exactly once for each request that returned true, unless cancelAccessToken(record)
//     came first. The answer's texts are borrowed for the call; the record copies them.
//       TOKEN_GRANTED:      the token is kept (memory only) with its expiry, a refresh token
//                           in the answer replaces the stored one (rotation), a "Sign in
//                           again" is lifted, and the check starts at the next tick. The
//                           controller saves the settings after a rotated refresh token,
//                           so that a crash does not lose the only one that still works.
//       TOKEN_SIGN_IN_AGAIN: the endpoint said invalid_grant (the refresh token is revoked or
//                           expired): status "Sign in again", the mailbox suspended until
//                           the user signs in.
//       TOKEN_UNREACHABLE:  no usable answer (no connection, a timeout, an HTTP or JSON
//                           failure): status "Failed to connect to server", retried after
//                           the retry period like any failed check.
//  4. The record calls GLBBoc->cancelAccessToken(record) when it is deleted or its sign-in
//     settings change while a request is out; the controller then drops the request and
//     never calls that record again for it.
// Editing a mailbox's sign-in settings calls record->forgetAccessToken(), which cancels a
// request that is out and drops the token.
// A sign-in through Mailbox Settings ("Sign in...") ends with the same takeAccessToken call
// (TOKEN_GRANTED with the first refresh token), whether or not a request was out; another
// outcome while no request is out changes nothing.
#pragma once

#include <cstdint>

#include "core/oauth_profiles.h"

// How a mailbox logs in: with its password (USER/PASS or AUTH PLAIN) or with an OAuth2
// access token (AUTH XOAUTH2 or AUTH OAUTHBEARER). A POP2 mailbox uses its password only.
enum zSignIn : int16_t { SIGN_IN_PASSWORD = 0, SIGN_IN_OAUTH2 = 1 };

// A token is renewed this long before its expiry, so that no check starts with a token that
// runs out during its login.
const uint32_t ACCESS_TOKEN_MARGIN_SECONDS = 120;
// The lifetime taken for a token whose answer names none (RFC 6749 leaves expires_in out).
const uint32_t ACCESS_TOKEN_DEFAULT_SECONDS = 3600;

// A mailbox's sign-in settings, saved in its extension line. The texts are owned (heap
// copies, null when empty) and set with zMailServer::replaceText; the secrets among them
// are wiped when freed.
struct zOAuthSettings {
  zOAuthSettings() = default;
  ~zOAuthSettings();
  zOAuthSettings(const zOAuthSettings&) = delete;
  zOAuthSettings& operator=(const zOAuthSettings&) = delete;

  // Copies every setting of other; false, holding no text, without memory for them.
  bool copyFrom(const zOAuthSettings& other);
  // Frees the texts, wiping the secrets, and returns to the defaults.
  void release();

  int16_t mSignIn = SIGN_IN_PASSWORD;
  int16_t mProfile = OAUTH_MICROSOFT;
  int16_t mTenant = TENANT_COMMON;      // Microsoft's only
  char* mpAuthorizeEndpoint = nullptr;  // Other's only: what the user typed
  char* mpTokenEndpoint = nullptr;      // Other's only
  char* mpScope = nullptr;              // Other's only
  char* mpClientId = nullptr;           // the client the user registered with the provider
  char* mpClientSecret = nullptr;       // secret: Google's installed-app secret, or Other's
  char* mpRefreshToken = nullptr;       // secret: the newest one the endpoint gave
  // The protected forms of the two secrets as last read or saved (app/config.cpp): saved
  // again while they hold the same secret; one this user cannot unprotect is kept here with
  // its secret null, and saved unchanged.
  char* mpStoredClientSecret = nullptr;
  char* mpStoredRefreshToken = nullptr;
};

// The access token the checks sign in with: in memory only, never saved or traced.
struct zAccessToken {
  zAccessToken() = default;
  ~zAccessToken();
  zAccessToken(const zAccessToken&) = delete;
  zAccessToken& operator=(const zAccessToken&) = delete;

  // Whether the token serves a check that starts at now (it exists and does not expire
  // within ACCESS_TOKEN_MARGIN_SECONDS).
  bool usableAt(uint32_t now) const;
  // Keeps a copy of token, valid for expiresIn seconds from now (0: the default lifetime);
  // false, holding none, without memory.
  bool keep(const char* token, uint32_t expiresIn, uint32_t now);
  // Wipes and frees the token.
  void forget();

  char* mpToken = nullptr;
  uint32_t mExpiry = 0;  // in currentTime()'s seconds
};

enum zTokenOutcome : int16_t { TOKEN_GRANTED = 0, TOKEN_SIGN_IN_AGAIN = 1, TOKEN_UNREACHABLE = 2 };

// The controller's answer to a token request, or the end of a sign-in. Its texts are
// borrowed for the call to takeAccessToken.
struct zTokenAnswer {
  zTokenOutcome mOutcome = TOKEN_UNREACHABLE;
  const char* mpAccessToken = nullptr;   // TOKEN_GRANTED: access_token
  uint32_t mExpiresIn = 0;               // TOKEN_GRANTED: expires_in, seconds; 0 when absent
  const char* mpRefreshToken = nullptr;  // TOKEN_GRANTED: refresh_token when one was sent
};
