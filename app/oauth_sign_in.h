// Signing a mailbox in with its provider: the authorization code with PKCE (RFC 7636, S256)
// through the system's browser and the loopback redirect (RFC 8252), or the device code
// (RFC 8628) for a user who signs in elsewhere. Either ends by handing the record its first
// token and refresh token (zMailServer::takeAccessToken). All on the message loop.
#pragma once

#include <cstdint>
#include <memory>

#include "app/oauth_redirect.h"
#include "app/oauth_response.h"
#include "core/oauth_profiles.h"
#include "net/https_request.h"

class zMailServer;

// PKCE's verifier (43 characters of base64url from 32 random bytes) and its S256 challenge,
// each in an area that holds its padded base64 on the way.
struct zPkce {
  char verifier[48];
  char challenge[48];
};
// False when the system gave no random bytes or no digest.
bool makePkce(zPkce* pkce);
// The S256 challenge of a verifier: base64url of its SHA-256, 43 characters.
bool pkceChallenge(const char* verifier, char* challenge, size_t size);
// base64url, without padding, of bytes random bytes (at most 48), into out.
bool randomText(size_t bytes, char* out, size_t size);

enum zSignInOutcome : int16_t {
  SIGN_IN_GRANTED = 0,  // the record has its token
  SIGN_IN_DECLINED,     // the user or the provider said no (access_denied, an expired code)
  SIGN_IN_TIMED_OUT,    // no redirect, or no approval before the device code expired
  SIGN_IN_FAILED        // the provider could not be reached or answered nothing usable
};

class zSignInObserver {
 public:
  // The device-code flow has its code: show the user code and the address.
  virtual void deviceCodeReady(const zDeviceCodeResponse& codes) = 0;
  // The sign-in ended, never inside a start call; the flow may be destroyed inside.
  virtual void signInEnded(zSignInOutcome outcome) = 0;

 protected:
  ~zSignInObserver() = default;
};

class zSignInFlow final : public zRedirectReceiver, public zHttpsListener {
 public:
  // Signs mailbox in at endpoints (oauthEndpoints of its settings, or a test's own).
  zSignInFlow(zMailServer* mailbox, const zOAuthEndpoints& endpoints);
  ~zSignInFlow();
  zSignInFlow(const zSignInFlow&) = delete;
  zSignInFlow& operator=(const zSignInFlow&) = delete;

  // Opens the browser at the authorize endpoint and waits waitMs for the redirect. False
  // when it could not start (no client id, no listener, no browser, no random bytes).
  bool startBrowser(uint32_t waitMs, zSignInObserver* observer);
  // Asks the device-code endpoint for codes, then polls the token endpoint at the interval
  // the endpoint gives. False when there is no device-code endpoint or no request started.
  bool startDeviceCode(zSignInObserver* observer);
  // Ends the sign-in; the observer hears nothing more.
  void cancel();

  void redirectEnded(zRedirectOutcome outcome, const char* code) override;
  void httpsEnded(zHttpsRequest* request, int status, const char* body, size_t length, DWORD error) override;
  // The device-code poll's timer.
  void pollDue();

 private:
  enum eStep { IDLE, WAITING_FOR_REDIRECT, EXCHANGING_CODE, ASKING_DEVICE_CODE, POLLING };
  // Posts grant_type, the count name/value pairs of fields, and the client's own.
  bool postToken(const char* grantType, const char* const (*fields)[2], int count);
  void end(zSignInOutcome outcome);
  void schedulePoll();

  zMailServer* mpMailbox;
  zOAuthEndpoints mEndpoints;
  zSignInObserver* mpObserver = nullptr;
  eStep mStep = IDLE;
  zPkce mPkce = {};
  char mState[32] = "";
  char mRedirectUri[32] = "";
  zRedirectListener mRedirect;
  zHttpsRequest mRequest;
  std::unique_ptr<zTokenResponse> mToken;
  std::unique_ptr<zDeviceCodeResponse> mDevice;
  UINT_PTR mPollTimer = 0;
  uint32_t mPollsLeftMs = 0;  // until the device code expires
};
