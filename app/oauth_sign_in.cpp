// The two sign-in flows, their PKCE and state, and the token request that ends each.
#include "app/oauth_sign_in.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/mail_server.h"
#include "core/transfer_encodings.h"
#include "net/net_limits.h"

namespace {

// Runs a sign-in as a small state machine. A start method cancels whatever ran before, sends out
// the first step and sets mStep; redirectEnded, httpsEnded and pollDue then carry on from that
// step. The browser path goes from the redirect to one token request, while the device path asks
// for codes and then alternates between timer and token request until an answer is final. Both
// build that request in postToken and read its answer in httpsEnded. A sign-in that finishes in a
// callback goes through end(), whereas a start that fails just returns false.
const char kDeviceGrant[] = "urn:ietf:params:oauth:grant-type:device_code";
// RFC 8628 section 3.5: slow_down adds five seconds to the interval.
const uint32_t kSlowDownSeconds = 5;

// The one sign-in whose device code is polled (the dialog runs one at a time).
zSignInFlow* gPolling = nullptr;

// A timer without a window hands its procedure no object pointer, so gPolling is how the tick
// finds its flow.
void CALLBACK pollTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (gPolling != nullptr) gPolling->pollDue();
}

// base64 into base64url without padding, in place.
void toBase64Url(char* text, int32_t length) {
  int32_t used = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    // Padding stands only at the end, so the first '=' ends the text: 32 bytes encode to 44
    // characters, the last one '=', which leaves 43.
    if (c == '=') break;
    text[used++] = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  text[used] = '\0';
}

// The writes go through a volatile pointer because a plain memset of an area that is not read
// again may be optimised away.
void wipe(void* area, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(area);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace

bool randomText(size_t bytes, char* out, size_t size) {
  unsigned char random[48];
  // The area must hold the padded base64 and its NUL, although the result is shorter: 32 bytes
  // need 4 * 11 + 1 = 45, and 16 bytes need 25 for a result of 22 characters.
  if (bytes > sizeof random || size < 4 * ((bytes + 2) / 3) + 1) return false;
  if (BCryptGenRandom(nullptr, random, static_cast<ULONG>(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != STATUS_SUCCESS)
    return false;
  int32_t length = encodeBase64(reinterpret_cast<const char*>(random), static_cast<int32_t>(bytes), out);
  toBase64Url(out, length);
  wipe(random, sizeof random);
  return true;
}

bool pkceChallenge(const char* verifier, char* challenge, size_t size) {
  BYTE digest[32];
  DWORD digestSize = sizeof digest;
  // The 32-byte digest takes 44 characters of padded base64 and a NUL before the padding is cut
  // off.
  if (size < 45 ||
      !CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, reinterpret_cast<const BYTE*>(verifier),
                             static_cast<DWORD>(std::strlen(verifier)), digest, &digestSize) ||
      digestSize != sizeof digest)
    return false;
  int32_t length = encodeBase64(reinterpret_cast<const char*>(digest), sizeof digest, challenge);
  toBase64Url(challenge, length);
  return true;
}

bool makePkce(zPkce* pkce) {
  return randomText(32, pkce->verifier, sizeof pkce->verifier) &&
         pkceChallenge(pkce->verifier, pkce->challenge, sizeof pkce->challenge);
}

// A failed allocation leaves a null pointer here; the start methods test for it and return false.
zSignInFlow::zSignInFlow(zMailServer* mailbox, const zOAuthEndpoints& endpoints)
    : mpMailbox(mailbox),
      mEndpoints(endpoints),
      mToken(new (std::nothrow) zTokenResponse),
      mDevice(new (std::nothrow) zDeviceCodeResponse) {}

zSignInFlow::~zSignInFlow() { cancel(); }

// Also the reset that begins each start and precedes the observer's call in end(), so it must work
// in any step, IDLE included. It wipes the verifier, so a new PKCE pair can only be made after it.
void zSignInFlow::cancel() {
  mRedirect.stop();
  mRequest.cancel();
  if (mPollTimer != 0) KillTimer(nullptr, mPollTimer);
  mPollTimer = 0;
  // Another flow may be the one polling, so only this flow's own entry is cleared.
  if (gPolling == this) gPolling = nullptr;
  mStep = IDLE;
  mpObserver = nullptr;
  wipe(&mPkce, sizeof mPkce);
}

bool zSignInFlow::startBrowser(uint32_t waitMs, zSignInObserver* observer) {
  cancel();
  const zOAuthSettings& settings = mpMailbox->mOAuth;
  if (observer == nullptr || mToken == nullptr || settings.mpClientId == nullptr || settings.mpClientId[0] == '\0' ||
      mEndpoints.authorize[0] == '\0' || !makePkce(&mPkce) || !randomText(16, mState, sizeof mState) ||
      !mRedirect.start(mState, waitMs, this))
    return false;
  // The listener's own address is empty once it has stopped, which is before redirectEnded runs;
  // the token request still has to repeat the same redirect_uri, hence the copy.
  std::snprintf(mRedirectUri, sizeof mRedirectUri, "%s", mRedirect.redirectUri());
  char url[HTTPS_URL_SIZE];
  std::snprintf(url, sizeof url, "%s%c", mEndpoints.authorize, std::strchr(mEndpoints.authorize, '?') ? '&' : '?');
  // The address as the browser gets it: every value percent-encoded, so ASCII throughout.
  char query[HTTPS_URL_SIZE] = "";
  // The length test keeps the strcat below within url. It also catches an endpoint cut short by
  // snprintf: url is then full, and any query makes the sum too large.
  bool built = appendFormField(query, sizeof query, "response_type", "code") &&
               appendFormField(query, sizeof query, "client_id", settings.mpClientId) &&
               appendFormField(query, sizeof query, "redirect_uri", mRedirectUri) &&
               (mEndpoints.scope[0] == '\0' || appendFormField(query, sizeof query, "scope", mEndpoints.scope)) &&
               appendFormField(query, sizeof query, "state", mState) &&
               appendFormField(query, sizeof query, "code_challenge", mPkce.challenge) &&
               appendFormField(query, sizeof query, "code_challenge_method", "S256") &&
               std::strlen(url) + std::strlen(query) < sizeof url;
  if (!built) {
    cancel();
    return false;
  }
  std::strcat(url, query);
  WCHAR wide[HTTPS_URL_SIZE];
  size_t length = std::strlen(url);
  // The loop runs to length inclusive so that the NUL is copied too.
  for (size_t i = 0; i <= length; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(url[i]));
  WCHAR open[] = {'o', 'p', 'e', 'n', 0};
  HINSTANCE opened = ShellExecuteW(nullptr, open, wide, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32; the result is not a real handle.
  if (reinterpret_cast<INT_PTR>(opened) <= 32) {
    cancel();
    return false;
  }
  mpObserver = observer;
  mStep = WAITING_FOR_REDIRECT;
  return true;
}

bool zSignInFlow::startDeviceCode(zSignInObserver* observer) {
  cancel();
  const zOAuthSettings& settings = mpMailbox->mOAuth;
  if (observer == nullptr || mToken == nullptr || mDevice == nullptr || settings.mpClientId == nullptr ||
      settings.mpClientId[0] == '\0' || mEndpoints.deviceCode[0] == '\0')
    return false;
  char form[HTTPS_FORM_SIZE] = "";
  if (!appendFormField(form, sizeof form, "client_id", settings.mpClientId) ||
      (mEndpoints.scope[0] != '\0' && !appendFormField(form, sizeof form, "scope", mEndpoints.scope)) ||
      !mRequest.post(mEndpoints.deviceCode, form, this))
    return false;
  mpObserver = observer;
  mStep = ASKING_DEVICE_CODE;
  return true;
}

// Stops adding fields at the first that does not fit, and then posts nothing. The form holds the
// code or the secret, so it is wiped whether or not the post started.
bool zSignInFlow::postToken(const char* grantType, const char* const (*fields)[2], int count) {
  const zOAuthSettings& settings = mpMailbox->mOAuth;
  char form[HTTPS_FORM_SIZE] = "";
  bool built = appendFormField(form, sizeof form, "grant_type", grantType);
  for (int i = 0; i < count && built; ++i) built = appendFormField(form, sizeof form, fields[i][0], fields[i][1]);
  built = built && appendFormField(form, sizeof form, "client_id", settings.mpClientId) &&
               (settings.mpClientSecret == nullptr || settings.mpClientSecret[0] == '\0' ||
                appendFormField(form, sizeof form, "client_secret", settings.mpClientSecret));
  bool posted = built && mRequest.post(mEndpoints.token, form, this);
  wipe(form, sizeof form);
  return posted;
}

void zSignInFlow::redirectEnded(zRedirectOutcome outcome, const char* code) {
  if (mStep != WAITING_FOR_REDIRECT) return;
  if (outcome != REDIRECT_CODE) {
    end(outcome == REDIRECT_DENIED ? SIGN_IN_DECLINED : SIGN_IN_TIMED_OUT);
    return;
  }
  // code is borrowed for this call only, so the form is built from it before returning. The
  // verifier sent here is what the provider checks against the challenge in the authorize address.
  mStep = EXCHANGING_CODE;
  const char* const fields[][2] = {{"code", code}, {"redirect_uri", mRedirectUri}, {"code_verifier", mPkce.verifier}};
  if (!postToken("authorization_code", fields, 3)) end(SIGN_IN_FAILED);
}

void zSignInFlow::httpsEnded(zHttpsRequest*, int status, const char* body, size_t length, DWORD) {
  if (mStep == ASKING_DEVICE_CODE) {
    if (!readDeviceCodeResponse(status, body, length, mDevice.get())) {
      end(SIGN_IN_FAILED);
      return;
    }
    mStep = POLLING;
    mPollsLeftMs = mDevice->mExpiresIn * 1000;
    zSignInObserver* observer = mpObserver;
    schedulePoll();
    observer->deviceCodeReady(*mDevice);
    return;
  }
  zTokenReading reading = readTokenResponse(status, body, length, mToken.get());
  // A pending answer counts only while polling; in the browser flow it falls through to
  // SIGN_IN_FAILED.
  if (mStep == POLLING && (reading == TOKEN_READ_PENDING || reading == TOKEN_READ_SLOW_DOWN)) {
    // The longer interval stays for all later polls: 5 seconds becomes 10, then 15 after a second
    // slow_down.
    if (reading == TOKEN_READ_SLOW_DOWN) mDevice->mInterval += kSlowDownSeconds;
    schedulePoll();
    return;
  }
  if (reading != TOKEN_READ_GRANTED) {
    // access_denied and expired_token end a device code; invalid_grant a code already used.
    bool declined = reading == TOKEN_READ_INVALID_GRANT ||
                    (reading == TOKEN_READ_REFUSED && (std::strcmp(mToken->mError, "access_denied") == 0 ||
                                                       std::strcmp(mToken->mError, "expired_token") == 0));
    end(declined ? SIGN_IN_DECLINED : SIGN_IN_FAILED);
    return;
  }
  zTokenAnswer answer;
  answer.mOutcome = TOKEN_GRANTED;
  // The answer only points into mToken, so the wipe has to wait until the mailbox has taken it,
  // and has to precede end(), inside which the observer may destroy the flow.
  answer.mpAccessToken = mToken->mAccessToken;
  answer.mExpiresIn = mToken->mExpiresIn;
  answer.mpRefreshToken = mToken->mRefreshToken[0] != '\0' ? mToken->mRefreshToken : nullptr;
  mpMailbox->takeAccessToken(answer);
  wipe(mToken.get(), sizeof *mToken);
  end(SIGN_IN_GRANTED);
}

void zSignInFlow::schedulePoll() {
  uint32_t intervalMs = mDevice->mInterval * 1000;
  // Each wait is taken from the codes' lifetime in advance. With 900 seconds and an interval of 5,
  // 179 polls are scheduled; then 5,000 ms remain, which is not more than the interval, and the
  // sign-in times out.
  if (mPollsLeftMs <= intervalMs) {
    end(SIGN_IN_TIMED_OUT);
    return;
  }
  mPollsLeftMs -= intervalMs;
  gPolling = this;
  mPollTimer = SetTimer(nullptr, 0, intervalMs, pollTimer);
  if (mPollTimer == 0) end(SIGN_IN_FAILED);
}

void zSignInFlow::pollDue() {
  // SetTimer repeats until killed, so this makes it fire once; the next wait starts only when the
  // answer has come, and polls do not overlap.
  if (mPollTimer != 0) KillTimer(nullptr, mPollTimer);
  mPollTimer = 0;
  if (mStep != POLLING) return;
  const char* const fields[][2] = {{"device_code", mDevice->mDeviceCode}};
  if (!postToken(kDeviceGrant, fields, 1)) end(SIGN_IN_FAILED);
}

void zSignInFlow::end(zSignInOutcome outcome) {
  // cancel() clears mpObserver, so it is kept first. The observer is told last, and no member is
  // touched afterwards, because it may destroy the flow inside the call.
  zSignInObserver* observer = mpObserver;
  cancel();
  if (observer != nullptr) observer->signInEnded(outcome);
}
