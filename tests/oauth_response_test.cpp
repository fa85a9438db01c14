// The token and device-code answers read into bounded fields: what the providers send, the
// errors that steer the flows, and answers that must not be used (garbage, wrong types,
// fields too long for their areas, escapes a token never holds).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/oauth_response.h"

namespace {

// Passing the size along with the data lets a body with a NUL byte reach the reader whole, which
// the garbage row relies on.
zTokenReading read(int status, const std::string& body, zTokenResponse* response) {
  return readTokenResponse(status, body.data(), body.size(), response);
}

}  // namespace

// Each row gives a status and a body and states the reading plus all four fields. The rows run in
// order into one response object that is not cleared between them, so a row expecting empty fields
// also shows that the reader wipes what an earlier row left: "outer" from the nested row must be
// gone when invalid_grant is read.
TEST(OAuthResponse, TokenAnswers) {
  struct Case {
    const char* name;
    // The status counts as well as the body: the 500 row carries a well-formed error member, yet
    // it reads as unusable and its code is not kept, while the same shape with 400 or 401 is read.
    int status;
    // This is a std::string because the garbage body begins with a NUL byte, where a plain C
    // string would end. Its length of 19 is the 18 written characters plus the literal's own
    // terminator.
    std::string body;
    zTokenReading reading;
    const char* access;
    // An empty text in a granted row means that the answer brought no refresh token, which is not
    // an error.
    const char* refresh;
    // A granted answer without expires_in gives 0. The number may also come as a string, so "60"
    // in quotes reads as 60, but a negative one makes the whole answer unusable.
    uint32_t expiresIn;
    // The code is expected for pending, slow_down, invalid_grant and refused readings, and is
    // empty for granted and unusable ones.
    const char* error;
  } cases[] = {
      {"Microsoft's", 200,
       "{\"token_type\":\"Bearer\",\"scope\":\"https://outlook.office.com/POP.AccessAsUser.All\",\"expires_in\":3599,"
       "\"ext_expires_in\":3599,\"access_token\":\"eyJ0eXAi.abc\",\"refresh_token\":\"0.AX-rt\"}",
       TOKEN_READ_GRANTED, "eyJ0eXAi.abc", "0.AX-rt", 3599, ""},
      {"Google's refresh, no new refresh token", 200,
       "{\n  \"access_token\": \"ya29.a0\",\n  \"expires_in\": 3599,\n  \"scope\": \"https://mail.google.com/\",\n"
       "  \"token_type\": \"Bearer\"\n}",
       TOKEN_READ_GRANTED, "ya29.a0", "", 3599, ""},
      {"expires_in as a string, bearer in lower case", 200,
       "{\"access_token\":\"t\",\"token_type\":\"bearer\",\"expires_in\":\"60\"}", TOKEN_READ_GRANTED, "t", "", 60, ""},
      {"escaped slashes", 200, "{\"access_token\":\"a\\/b\",\"token_type\":\"Bearer\"}", TOKEN_READ_GRANTED, "a/b", "",
       0, ""},
      {"nested values skipped", 200,
       "{\"extra\":{\"access_token\":\"inner\"},\"list\":[1,2,{\"a\":\"b\"}],\"access_token\":\"outer\","
       "\"token_type\":\"Bearer\"}",
       TOKEN_READ_GRANTED, "outer", "", 0, ""},
      {"invalid_grant", 400, "{\"error\":\"invalid_grant\",\"error_description\":\"AADSTS70000\"}",
       TOKEN_READ_INVALID_GRANT, "", "", 0, "invalid_grant"},
      {"authorization_pending", 400, "{\"error\":\"authorization_pending\"}", TOKEN_READ_PENDING, "", "", 0,
       "authorization_pending"},
      {"slow_down", 400, "{\"error\":\"slow_down\"}", TOKEN_READ_SLOW_DOWN, "", "", 0, "slow_down"},
      {"invalid_client", 401, "{\"error\":\"invalid_client\"}", TOKEN_READ_REFUSED, "", "", 0, "invalid_client"},
      {"garbage", 200, std::string("\x00<html>not json{{{", 19), TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"empty", 200, "", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"a list", 200, "[\"access_token\",\"t\"]", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"cut short", 200, "{\"access_token\":\"t\",\"token_type\":\"Bea", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"no token type", 200, "{\"access_token\":\"t\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"not a bearer token", 200, "{\"access_token\":\"t\",\"token_type\":\"mac\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"token as a number", 200, "{\"access_token\":12,\"token_type\":\"Bearer\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"empty token", 200, "{\"access_token\":\"\",\"token_type\":\"Bearer\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"a unicode escape", 200, "{\"access_token\":\"a\\u0041\",\"token_type\":\"Bearer\"}", TOKEN_READ_UNUSABLE, "",
       "", 0, ""},
      {"a negative lifetime", 200, "{\"access_token\":\"t\",\"token_type\":\"Bearer\",\"expires_in\":-5}",
       TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"refresh token as an object", 200,
       "{\"access_token\":\"t\",\"token_type\":\"Bearer\",\"refresh_token\":{}}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"a server error", 500, "{\"error\":\"server_error\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
      {"an error without its code", 400, "{\"error_description\":\"no\"}", TOKEN_READ_UNUSABLE, "", "", 0, ""},
  };
  std::unique_ptr<zTokenResponse> response(new zTokenResponse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are EXPECTs, not ASSERTs, so one failing row is reported under its traced name and the
    // remaining rows still run.
    EXPECT_EQ(c.reading, read(c.status, c.body, response.get()));
    EXPECT_STREQ(c.access, response->mAccessToken);
    EXPECT_STREQ(c.refresh, response->mRefreshToken);
    EXPECT_EQ(c.expiresIn, response->mExpiresIn);
    EXPECT_STREQ(c.error, response->mError);
  }
}

// A text may fill its area up to one byte less than the size, since the last byte holds the
// terminator. Anything longer makes the whole answer unusable instead of being cut, because a
// shortened token would look valid here and fail only at the server. The last case does the same
// for a number: 99999999999 is above 4294967295, the most a uint32_t holds.
TEST(OAuthResponse, FieldsAreBoundedByTheirAreas) {
  std::unique_ptr<zTokenResponse> response(new zTokenResponse);
  // Microsoft's tokens of over 4,096 bytes fit; one byte more than the area is refused whole.
  std::string longest(OAUTH_ACCESS_TOKEN_SIZE - 1, 'x');
  EXPECT_EQ(TOKEN_READ_GRANTED,
            read(200, "{\"access_token\":\"" + longest + "\",\"token_type\":\"Bearer\"}", response.get()));
  EXPECT_EQ(longest, response->mAccessToken);
  // The added x makes the token exactly OAUTH_ACCESS_TOKEN_SIZE characters long, which leaves no
  // byte for the terminator.
  EXPECT_EQ(TOKEN_READ_UNUSABLE,
            read(200, "{\"access_token\":\"" + longest + "x\",\"token_type\":\"Bearer\"}", response.get()));
  // The same object held the longest token a moment ago, so an empty text proves that the refusal
  // cleared it.
  EXPECT_STREQ("", response->mAccessToken);
  std::string refresh(OAUTH_REFRESH_TOKEN_SIZE, 'r');
  // The access token "t" is good and comes first in the body, so this also covers a refusal that
  // arises after another field has been read.
  EXPECT_EQ(TOKEN_READ_UNUSABLE,
            read(200, "{\"access_token\":\"t\",\"token_type\":\"Bearer\",\"refresh_token\":\"" + refresh + "\"}",
                 response.get()));
  EXPECT_STREQ("", response->mAccessToken) << "nothing of a refused answer is kept";
  std::string error(OAUTH_ERROR_SIZE, 'e');
  EXPECT_EQ(TOKEN_READ_UNUSABLE, read(400, "{\"error\":\"" + error + "\"}", response.get()));
  // More members than the parser's area.
  std::string many = "{";
  // Each round adds a name and a value, so the names alone already number OAUTH_JSON_TOKENS. The
  // members that would make the answer a grant come last, and unknown members are otherwise
  // ignored, so only the number of members can make this body unusable.
  for (int i = 0; i < OAUTH_JSON_TOKENS; ++i) many += "\"k" + std::to_string(i) + "\":1,";
  many += "\"access_token\":\"t\",\"token_type\":\"Bearer\"}";
  EXPECT_EQ(TOKEN_READ_UNUSABLE, read(200, many, response.get()));
  // A lifetime that does not fit in its field.
  EXPECT_EQ(TOKEN_READ_UNUSABLE,
            read(200, "{\"access_token\":\"t\",\"token_type\":\"Bearer\",\"expires_in\":99999999999}", response.get()));
}

// An answer is read only with status 200, a user code, a device code and an https verification
// address; the row with a plain http address differs from the accepted one before it only in that.
// The overlong user code has exactly OAUTH_USER_CODE_SIZE characters, one more than fits beside
// the terminator.
TEST(OAuthResponse, DeviceCodeAnswers) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool read;
    const char* userCode;
    const char* uri;
    // The row that sends no interval expects 5 seconds, the default that the device flow's
    // standard (RFC 8628) sets. In the refused rows the value is only a filler and is not
    // compared.
    uint32_t interval;
  } cases[] = {
      {"Microsoft's", 200,
       "{\"user_code\":\"GDQSQVQCA\",\"device_code\":\"GAQABAAEAAAB\",\"verification_uri\":"
       "\"https://microsoft.com/devicelogin\",\"expires_in\":900,\"interval\":5,\"message\":\"To sign in, use a web "
       "browser to open the page https://microsoft.com/devicelogin and enter the code GDQSQVQCA to authenticate.\"}",
       true, "GDQSQVQCA", "https://microsoft.com/devicelogin", 5},
      {"no interval", 200,
       "{\"user_code\":\"U\",\"device_code\":\"D\",\"verification_uri\":\"https://x.example/d\",\"expires_in\":60}", true,
       "U", "https://x.example/d", 5},
      {"a plain address", 200,
       "{\"user_code\":\"U\",\"device_code\":\"D\",\"verification_uri\":\"http://x.example/d\",\"expires_in\":60}", false,
       "", "", 5},
      {"no device code", 200, "{\"user_code\":\"U\",\"verification_uri\":\"https://x.example/d\",\"expires_in\":60}",
       false, "", "", 5},
      {"an error", 400, "{\"error\":\"invalid_client\"}", false, "", "", 5},
      {"garbage", 200, "<html>", false, "", "", 5},
      {"a user code too long", 200,
       "{\"user_code\":\"" + std::string(OAUTH_USER_CODE_SIZE, 'U') +
           "\",\"device_code\":\"D\",\"verification_uri\":\"https://x.example/d\",\"expires_in\":60}",
       false, "", "", 5},
  };
  // Reused for all rows, so the "U" and the address read in the second row must have been cleared
  // by the time the third is refused.
  std::unique_ptr<zDeviceCodeResponse> response(new zDeviceCodeResponse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read, readDeviceCodeResponse(c.status, c.body.data(), c.body.size(), response.get()));
    EXPECT_STREQ(c.userCode, response->mUserCode);
    EXPECT_STREQ(c.uri, response->mVerificationUri);
    // The interval is compared only after a successful read; for a refused answer this test
    // requires just the empty texts.
    if (c.read) EXPECT_EQ(c.interval, response->mInterval);
  }
}
