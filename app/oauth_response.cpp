// The token and device-code answers read with jsmn: the top-level members of one object,
// each value checked for its type and its area before it is copied.
#include "app/oauth_response.h"

#include <cstring>

#define JSMN_STATIC
#define JSMN_STRICT
#include "third_party/jsmn.h"

namespace {

// The parsed answer: its text and tokens, the object's members found by name.
struct zJsonObject {
  const char* text;
  jsmntok_t tokens[OAUTH_JSON_TOKENS];
  int count;

  // Parses text as one object; false for anything else (or more tokens than the area).
  bool parse(const char* body, size_t length) {
    text = body;
    jsmn_parser parser;
    jsmn_init(&parser);
    count = jsmn_parse(&parser, body, length, tokens, OAUTH_JSON_TOKENS);
    return count > 0 && tokens[0].type == JSMN_OBJECT && tokens[0].start == firstNonBlank(body, length);
  }
  static int firstNonBlank(const char* body, size_t length) {
    size_t at = 0;
    while (at < length && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n')) ++at;
    return static_cast<int>(at);
  }
  // The token after the past-the-end of token i (skipping i's children).
  int next(int i) const {
    int end = tokens[i].end;
    int j = i + 1;
    while (j < count && tokens[j].start < end) ++j;
    return j;
  }
  // The value token of the top-level member name, or -1.
  int member(const char* name) const {
    size_t nameLength = std::strlen(name);
    for (int i = 1; i < count;) {
      const jsmntok_t& key = tokens[i];
      if (key.type != JSMN_STRING || i + 1 >= count) return -1;
      if (static_cast<size_t>(key.end - key.start) == nameLength &&
          std::memcmp(text + key.start, name, nameLength) == 0)
        return i + 1;
      i = next(i + 1);
    }
    return -1;
  }
  // Copies member name's string value into out (size bytes with the NUL), undoing \" \\ \/.
  // 1 when copied, 0 when absent, -1 when not a string, too long or with another escape.
  int string(const char* name, char* out, size_t size) const {
    out[0] = '\0';
    int i = member(name);
    if (i < 0) return 0;
    if (tokens[i].type != JSMN_STRING) return -1;
    size_t used = 0;
    for (int at = tokens[i].start; at < tokens[i].end; ++at) {
      char c = text[at];
      if (c == '\\') {
        char escaped = text[++at];
        if (escaped != '"' && escaped != '\\' && escaped != '/') return -1;
        c = escaped;
      }
      if (static_cast<unsigned char>(c) < 0x20 || used + 1 >= size) return -1;
      out[used++] = c;
    }
    out[used] = '\0';
    return 1;
  }
  // Member name's value as a whole number of seconds: a number, or a string of digits (as
  // some endpoints send it). 1 when read, 0 when absent, -1 otherwise.
  int seconds(const char* name, uint32_t* value) const {
    int i = member(name);
    if (i < 0) return 0;
    const jsmntok_t& token = tokens[i];
    if (token.type != JSMN_PRIMITIVE && token.type != JSMN_STRING) return -1;
    uint64_t number = 0;
    int digits = 0;
    for (int at = token.start; at < token.end; ++at, ++digits) {
      char c = text[at];
      if (c < '0' || c > '9' || digits >= 9) return -1;
      number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (digits == 0) return -1;
    *value = static_cast<uint32_t>(number);
    return 1;
  }
};

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

zTokenReading readTokenResponse(int status, const char* body, size_t length, zTokenResponse* response) {
  response->mAccessToken[0] = '\0';
  response->mRefreshToken[0] = '\0';
  response->mExpiresIn = 0;
  response->mError[0] = '\0';
  zJsonObject json;
  if (!json.parse(body, length)) return TOKEN_READ_UNUSABLE;
  if (status == 400 || status == 401) {
    if (json.string("error", response->mError, sizeof response->mError) != 1) return TOKEN_READ_UNUSABLE;
    if (std::strcmp(response->mError, "authorization_pending") == 0) return TOKEN_READ_PENDING;
    if (std::strcmp(response->mError, "slow_down") == 0) return TOKEN_READ_SLOW_DOWN;
    if (std::strcmp(response->mError, "invalid_grant") == 0) return TOKEN_READ_INVALID_GRANT;
    return TOKEN_READ_REFUSED;
  }
  if (status != 200) return TOKEN_READ_UNUSABLE;
  char type[16];
  if (json.string("access_token", response->mAccessToken, sizeof response->mAccessToken) != 1 ||
      response->mAccessToken[0] == '\0' || json.string("token_type", type, sizeof type) != 1 ||
      !equalsIgnoringCase(type, "bearer") ||
      json.string("refresh_token", response->mRefreshToken, sizeof response->mRefreshToken) < 0 ||
      json.seconds("expires_in", &response->mExpiresIn) < 0) {
    response->mAccessToken[0] = '\0';
    response->mRefreshToken[0] = '\0';
    response->mExpiresIn = 0;
    return TOKEN_READ_UNUSABLE;
  }
  return TOKEN_READ_GRANTED;
}

bool readDeviceCodeResponse(int status, const char* body, size_t length, zDeviceCodeResponse* response) {
  std::memset(response, 0, sizeof *response);
  response->mInterval = 5;
  zJsonObject json;
  if (status != 200 || !json.parse(body, length)) return false;
  bool read = json.string("device_code", response->mDeviceCode, sizeof response->mDeviceCode) == 1 &&
              json.string("user_code", response->mUserCode, sizeof response->mUserCode) == 1 &&
              json.string("verification_uri", response->mVerificationUri, sizeof response->mVerificationUri) == 1 &&
              std::strncmp(response->mVerificationUri, "https://", 8) == 0 &&
              json.seconds("expires_in", &response->mExpiresIn) == 1 &&
              json.seconds("interval", &response->mInterval) >= 0 && response->mDeviceCode[0] != '\0' &&
              response->mUserCode[0] != '\0';
  if (!read) {
    std::memset(response, 0, sizeof *response);
    return false;
  }
  if (response->mInterval == 0) response->mInterval = 5;
  return true;
}
