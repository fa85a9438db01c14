// Signing in against the tests' authorization server with the tests' browser: the
// authorization code with PKCE through the loopback redirect, a declined sign-in, and the
// device code polled until approved; what the provider received and what the record keeps.
// Natively the browser answers the stand-in's ShellExecuteW, under Wine winebrowser starts it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/oauth_sign_in.h"
#include "core/mail_server.h"
#include "tests/support/check_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/mock_oauth.h"
#include "tests/support/test_browser.h"

namespace {

// Records what the flow reports. The callbacks arrive while the test pumps messages, so the tests
// wait on these fields instead of on a return value.
struct zObserved final : zSignInObserver {
  void deviceCodeReady(const zDeviceCodeResponse& codes) override {
    // The texts are copied into strings, so the test can look at them after this call without
    // relying on how long the flow keeps its response.
    userCode = codes.mUserCode;
    uri = codes.mVerificationUri;
  }
  void signInEnded(zSignInOutcome endOutcome) override {
    ++calls;
    outcome = endOutcome;
  }
  int calls = 0;
  // Starts as an outcome that no test here expects, so a grant or a decline can only come from
  // signInEnded.
  zSignInOutcome outcome = SIGN_IN_FAILED;
  std::string userCode;
  std::string uri;
};

// A test calls start(), then one of the flow's start methods with mObserved, then ended(), which
// pumps until the outcome is in.
class SignIn : public zCheckFixture {
 protected:
  // The server must be running before the endpoints are filled, because their addresses come from
  // it, and the endpoints must be filled before the flow is built on them. An empty certificate
  // serves the browser tests; the device code test passes "good" and expects an https address.
  void start(const std::string& certificate, const std::string& options) {
    ASSERT_TRUE(useTestBrowser());
    mServer.reset(new zMockOAuth(certificate, options));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    zOAuthSettings& oauth = mMailbox->mOAuth;
    oauth.mSignIn = SIGN_IN_OAUTH2;
    oauth.mProfile = OAUTH_OTHER;
    zMailServer::replaceText(&oauth.mpClientId, "tarnwell-test");
    std::snprintf(mEndpoints.authorize, sizeof mEndpoints.authorize, "%s", mServer->url("/authorize").c_str());
    std::snprintf(mEndpoints.token, sizeof mEndpoints.token, "%s", mServer->url("/token").c_str());
    std::snprintf(mEndpoints.deviceCode, sizeof mEndpoints.deviceCode, "%s", mServer->url("/devicecode").c_str());
    std::snprintf(mEndpoints.scope, sizeof mEndpoints.scope, "mail offline_access");
    mFlow.reset(new zSignInFlow(mMailbox.get(), mEndpoints));
  }
  // Returns false if 30 seconds pass without an outcome.
  bool ended() {
    return pumpUntil([this] { return mObserved.calls > 0; }, 30000);
  }
  void TearDown() override {
    // The flow was built on the base fixture's mailbox and reports to mObserved, so it goes before
    // the base tears down and before the members are destroyed.
    mFlow.reset();
    zCheckFixture::TearDown();
  }

  std::unique_ptr<zMockOAuth> mServer;
  zOAuthEndpoints mEndpoints = {};
  std::unique_ptr<zSignInFlow> mFlow;
  zObserved mObserved;
};

}  // namespace

TEST(Pkce, VerifierAndChallenge) {
  zPkce first;
  zPkce second;
  ASSERT_TRUE(makePkce(&first));
  ASSERT_TRUE(makePkce(&second));
  // 32 bytes, the size of a SHA-256 digest, take 43 characters in base64url without padding: 256
  // bits at 6 per character is 42.7, rounded up.
  EXPECT_EQ(43u, std::strlen(first.verifier));
  EXPECT_EQ(43u, std::strlen(first.challenge));
  EXPECT_STRNE(first.verifier, second.verifier) << "a verifier of its own each time";
  for (char c : std::string(first.verifier) + first.challenge)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

TEST(Pkce, ChallengeIsTheVerifiersSha256) {
  // RFC 7636 appendix B.
  char challenge[48];
  // The buffer's 48 bytes hold the 43 characters and the terminator.
  ASSERT_TRUE(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", challenge, sizeof challenge));
  EXPECT_STREQ("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", challenge);
}

TEST_F(SignIn, TheBrowserSignInExchangesTheCodeWithItsVerifier) {
  start("", "--token_length 6000");
  ASSERT_TRUE(mFlow->startBrowser(20000, &mObserved));
  // Starting must not report an outcome from within the call; it arrives only once messages are
  // pumped.
  EXPECT_EQ(0, mObserved.calls);
  ASSERT_TRUE(ended());
  EXPECT_EQ(SIGN_IN_GRANTED, mObserved.outcome) << mServer->log();
  ASSERT_NE(nullptr, mMailbox->mAccessToken.mpToken);
  // The full 6000 characters show that a long token reaches the record uncut.
  EXPECT_EQ(6000u, std::strlen(mMailbox->mAccessToken.mpToken));
  ASSERT_NE(nullptr, mMailbox->mOAuth.mpRefreshToken);
  EXPECT_EQ(0, std::strncmp(mMailbox->mOAuth.mpRefreshToken, "rt-", 3));
  // The provider saw the authorize request with an S256 challenge and a loopback redirect,
  // and the exchange with the verifier (its challenge checked, or the answer is
  // invalid_grant) and the same redirect_uri.
  std::string log = mServer->log();
  EXPECT_NE(std::string::npos, log.find("\"code_challenge_method\": \"S256\"")) << log;
  EXPECT_NE(std::string::npos, log.find("\"redirect_uri\": \"http://127.0.0.1:")) << log;
  EXPECT_NE(std::string::npos, log.find("\"grant_type\": \"authorization_code\"")) << log;
  EXPECT_NE(std::string::npos, log.find("\"code_verifier\": \"")) << log;
  EXPECT_NE(std::string::npos, log.find("\"scope\": \"mail offline_access\"")) << log;
}

TEST_F(SignIn, ADeclinedSignInKeepsNothing) {
  start("", "--deny 1");
  ASSERT_TRUE(mFlow->startBrowser(20000, &mObserved));
  ASSERT_TRUE(ended());
  EXPECT_EQ(SIGN_IN_DECLINED, mObserved.outcome);
  EXPECT_EQ(nullptr, mMailbox->mAccessToken.mpToken);
  // The redirect carried an error instead of a code, so the token endpoint must never have been
  // asked.
  EXPECT_EQ(std::string::npos, mServer->log().find("/token")) << "no exchange";
}

TEST_F(SignIn, TheDeviceCodeIsShownAndPolledUntilApproved) {
  start("good", "--pending_polls 2 --interval 1");
  ASSERT_TRUE(mFlow->startDeviceCode(&mObserved));
  // Also stops when the flow ends early, so a failure shows at once in the checks below instead of
  // after 20 seconds.
  ASSERT_TRUE(pumpUntil([this] { return !mObserved.userCode.empty() || mObserved.calls > 0; }, 20000));
  EXPECT_EQ(0u, mObserved.userCode.rfind("TW-", 0));
  EXPECT_EQ(0u, mObserved.uri.rfind("https://localhost:", 0)) << mObserved.uri;
  ASSERT_TRUE(ended());
  EXPECT_EQ(SIGN_IN_GRANTED, mObserved.outcome);
  EXPECT_NE(nullptr, mMailbox->mAccessToken.mpToken);
  // Two polls answered authorization_pending, the third the tokens.
  std::string log = mServer->log();
  size_t polls = 0;
  // The pattern spans the end of the grant type's value and the name of the field after it, so it
  // counts polls and not the first request for a code. With two pending answers, the third poll
  // brings the tokens.
  for (size_t at = log.find("device_code\", \"device_code"); at != std::string::npos;
       at = log.find("device_code\", \"device_code", at + 1))
    ++polls;
  EXPECT_EQ(3u, polls) << log;
}

TEST_F(SignIn, NoDeviceCodeWhereTheProviderHasNone) {
  start("", "");
  mEndpoints.deviceCode[0] = '\0';
  // A second flow is built after the endpoint is emptied, since start() built mFlow while it was
  // still filled. The refusal is the immediate return value, so nothing is pumped.
  zSignInFlow flow(mMailbox.get(), mEndpoints);
  EXPECT_FALSE(flow.startDeviceCode(&mObserved));
}
