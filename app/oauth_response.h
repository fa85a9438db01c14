// What a token endpoint and a device-code endpoint answer (RFC 6749 section 5, RFC 8628
// section 3.2), read from their JSON into bounded fields. A field longer than its area, of
// the wrong type, or with an escape other than \" \\ \/ makes the answer unusable: nothing
// of it is cut short or sent on as garbage.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  // An access token's area with its NUL: Microsoft's run past 4,096 bytes, and Dovecot takes
  // a SASL line of at most 8191 bytes of base64.
  OAUTH_ACCESS_TOKEN_SIZE = 6144,
  OAUTH_REFRESH_TOKEN_SIZE = 4096,
  OAUTH_ERROR_SIZE = 64,
  OAUTH_DEVICE_CODE_SIZE = 1024,
  OAUTH_USER_CODE_SIZE = 64,
  OAUTH_VERIFICATION_URI_SIZE = 512,
  // The most JSON tokens (objects, keys, values) an answer may hold.
  OAUTH_JSON_TOKENS = 64
};

enum zTokenReading : int16_t {
  TOKEN_READ_GRANTED = 0,   // access_token (and maybe refresh_token, expires_in) read
  TOKEN_READ_PENDING,       // device code: authorization_pending, poll again
  TOKEN_READ_SLOW_DOWN,     // device code: slow_down, poll again 5 seconds later
  TOKEN_READ_INVALID_GRANT, // the grant is revoked, expired or unknown: sign in again
  TOKEN_READ_REFUSED,       // another error the endpoint named (in mError)
  TOKEN_READ_UNUSABLE       // no answer this reader can use
};

struct zTokenResponse {
  char mAccessToken[OAUTH_ACCESS_TOKEN_SIZE];
  char mRefreshToken[OAUTH_REFRESH_TOKEN_SIZE];  // empty when none was sent
  uint32_t mExpiresIn;                           // 0 when none was sent
  char mError[OAUTH_ERROR_SIZE];
};

// Reads a token endpoint's answer: its HTTP status and body. A 200 must hold a string
// access_token and token_type Bearer (any case); a 400 or 401 an error code.
zTokenReading readTokenResponse(int status, const char* body, size_t length, zTokenResponse* response);

struct zDeviceCodeResponse {
  char mDeviceCode[OAUTH_DEVICE_CODE_SIZE];
  char mUserCode[OAUTH_USER_CODE_SIZE];
  char mVerificationUri[OAUTH_VERIFICATION_URI_SIZE];
  uint32_t mInterval;   // seconds between polls; 5 when none was sent
  uint32_t mExpiresIn;  // seconds the codes live
};

// Reads a device-code endpoint's 200 answer: true when device_code, user_code,
// verification_uri (https) and expires_in are there and fit.
bool readDeviceCodeResponse(int status, const char* body, size_t length, zDeviceCodeResponse* response);
