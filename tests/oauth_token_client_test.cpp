// The controller's token refresh against the tests' authorization server: the form the
// endpoint receives, the token and the rotated refresh token the record keeps, "Sign in
// again" for invalid_grant, a retried failure for everything else, and a cancelled request
// that answers nothing; natively and under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/oauth_token_client.h"
#include "core/mail_server.h"
#include "tests/support/check_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/mock_oauth.h"
#include "tests/support/test_host.h"

namespace {

const char kFirstRefresh[] = "rt-first";

class TokenClient : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    mClient.reset(new zTokenClient([](void* saves) { ++*static_cast<int*>(saves); }, &mSaves));
  }
  void TearDown() override {
    mClient.reset();
    zCheckFixture::TearDown();
  }
  // The mailbox signs in with Other at the server's token endpoint (or at tokenUrl).
  void startServer(const std::string& options, const std::string& tokenUrl = "") {
    mServer.reset(new zMockOAuth("good", "--refresh_token " + std::string(kFirstRefresh) + " " + options));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    zOAuthSettings& oauth = mMailbox->mOAuth;
    oauth.mSignIn = SIGN_IN_OAUTH2;
    oauth.mProfile = OAUTH_OTHER;
    zMailServer::replaceText(&oauth.mpAuthorizeEndpoint, mServer->url("/authorize").c_str());
    zMailServer::replaceText(&oauth.mpTokenEndpoint, tokenUrl.empty() ? mServer->url("/token").c_str() : tokenUrl.c_str());
    zMailServer::replaceText(&oauth.mpScope, "mail offline_access");
    zMailServer::replaceText(&oauth.mpClientId, "tarnwell-test");
    zMailServer::replaceText(&oauth.mpRefreshToken, kFirstRefresh);
  }
  // Asks as the record does, and waits for the answer.
  bool refresh() {
    mMailbox->mTokenRequested = true;
    if (!mClient->request(mMailbox.get())) return false;
    return pumpUntil([this] { return !mMailbox->mTokenRequested; }, 20000);
  }
  std::string refreshToken() const { return mMailbox->mOAuth.mpRefreshToken != nullptr ? mMailbox->mOAuth.mpRefreshToken : ""; }

  std::unique_ptr<zMockOAuth> mServer;
  std::unique_ptr<zTokenClient> mClient;
  int mSaves = 0;
};

}  // namespace

TEST_F(TokenClient, RefreshKeepsTheTokenAndTheRotatedRefreshToken) {
  startServer("--token_length 6000 --expires_in 600");
  ASSERT_TRUE(refresh());
  ASSERT_NE(nullptr, mMailbox->mAccessToken.mpToken);
  EXPECT_EQ(6000u, std::strlen(mMailbox->mAccessToken.mpToken)) << "a Microsoft-sized token is kept whole";
  EXPECT_EQ(kStartTime + 600, mMailbox->mAccessToken.mExpiry);
  std::string rotated = refreshToken();
  EXPECT_NE(kFirstRefresh, rotated);
  EXPECT_EQ(0u, rotated.rfind("rt-", 0));
  EXPECT_EQ(1, mSaves) << "a rotated refresh token is saved at once";
  // The endpoint received the refresh grant as a form.
  std::string log = mServer->log();
  EXPECT_NE(std::string::npos, log.find("{\"grant_type\": \"refresh_token\", \"refresh_token\": \"rt-first\", "
                                        "\"client_id\": \"tarnwell-test\", \"scope\": \"mail offline_access\"}"))
      << log;
  // The next refresh goes with the rotated token, which the endpoint takes; the first one
  // it would refuse now.
  mMailbox->mAccessToken.forget();
  ASSERT_TRUE(refresh());
  EXPECT_NE(nullptr, mMailbox->mAccessToken.mpToken);
  EXPECT_NE(rotated, refreshToken());
  EXPECT_EQ(2, mSaves);
}

TEST_F(TokenClient, InvalidGrantIsSignInAgainAndOtherFailuresAreRetried) {
  struct Case {
    const char* failure;
    int16_t status;
  } cases[] = {
      {"invalid_grant", STATUS_SIGN_IN_AGAIN},
      {"garbage", STATUS_CONNECT_FAILED},
      {"server_error", STATUS_CONNECT_FAILED},
  };
  startServer("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    ASSERT_TRUE(mServer->control(std::string("token_failure=") + c.failure));
    mMailbox->setStatus(STATUS_IDLE);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(c.status, mMailbox->mStatus);
    EXPECT_EQ(nullptr, mMailbox->mAccessToken.mpToken);
    EXPECT_EQ(kFirstRefresh, refreshToken()) << "the stored refresh token is kept";
  }
  EXPECT_EQ(0, mSaves);
}

TEST_F(TokenClient, AnUnreachableEndpointIsAConnectionFailure) {
  startServer("", "http://127.0.0.1:" + std::to_string(testhost::freePort()) + "/token");
  ASSERT_TRUE(refresh());
  EXPECT_EQ(STATUS_CONNECT_FAILED, mMailbox->mStatus);
}

TEST_F(TokenClient, NoRequestWithoutARefreshTokenOrTwiceForOneMailbox) {
  startServer("--token_failure slow --slow_seconds 2");
  EXPECT_TRUE(mClient->request(mMailbox.get()));
  EXPECT_FALSE(mClient->request(mMailbox.get())) << "one request per mailbox";
  mClient->cancel(mMailbox.get());
  zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, "");
  EXPECT_FALSE(mClient->request(mMailbox.get()));
}

TEST_F(TokenClient, ACancelledRequestAnswersNothing) {
  startServer("--token_failure slow --slow_seconds 1");
  mMailbox->mTokenRequested = true;
  ASSERT_TRUE(mClient->request(mMailbox.get()));
  mClient->cancel(mMailbox.get());
  pumpFor(1500);
  EXPECT_TRUE(mMailbox->mTokenRequested) << "takeAccessToken was never called";
  EXPECT_EQ(nullptr, mMailbox->mAccessToken.mpToken);
  EXPECT_EQ(kFirstRefresh, refreshToken());
}
