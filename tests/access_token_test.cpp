// The record's side of an OAuth2 sign-in: a due check without a token that outlasts it asks
// the controller for one and waits; the answer (a token, "Sign in again", or an unreachable
// endpoint) decides what the check does. Over the recording controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/access_token.h"
#include "core/oauth_profiles.h"
#include "core/mail_account.h"
#include "core/pop_exec.h"
#include "tests/support/check_fixture.h"

namespace {

class AccessTokenRequest : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    mMailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
    zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, "refresh-1");
  }

  std::string refreshToken() const {
    return mMailbox->mOAuth.mpRefreshToken != nullptr ? mMailbox->mOAuth.mpRefreshToken : "";
  }
  // The token the running check logs in with; "" without a check.
  std::string checkToken() const {
    zMailSession* session = mMailbox->mpSession;
    return session != nullptr && session->mAccount.mpAccessToken != nullptr ? session->mAccount.mpAccessToken : "";
  }
};

zTokenAnswer answerOf(zTokenOutcome outcome, const char* token = nullptr, uint32_t expiresIn = 0,
                      const char* refreshToken = nullptr) {
  zTokenAnswer answer;
  answer.mOutcome = outcome;
  answer.mpAccessToken = token;
  answer.mExpiresIn = expiresIn;
  answer.mpRefreshToken = refreshToken;
  return answer;
}

}  // namespace

// The check waits for the one request it made; each answer as the user sees it, and when the
// mailbox is checked next.
TEST_F(AccessTokenRequest, TheAnswerDecidesTheCheck) {
  struct Case {
    const char* name;
    zTokenAnswer answer;
    const char* status;
    bool suspended;
    bool checkStarts;
    const char* refreshTokenAfter;
  } cases[] = {
      {"a token and a rotated refresh token", answerOf(TOKEN_GRANTED, "access-1", 3600, "refresh-2"), "Idle", false,
       true, "refresh-2"},
      {"a token alone", answerOf(TOKEN_GRANTED, "access-1", 0, nullptr), "Idle", false, true, "refresh-1"},
      {"invalid_grant", answerOf(TOKEN_SIGN_IN_AGAIN), "Sign in again", true, false, "refresh-1"},
      {"unreachable", answerOf(TOKEN_UNREACHABLE), "Failed to connect to server", false, false, "refresh-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    startCheck();
    ASSERT_EQ(controllerLog().tokenRequests, std::vector<zMailServer*>{mMailbox.get()});
    EXPECT_EQ(mMailbox->mpSession, nullptr) << "no connection before the token";
    ticks(5);
    EXPECT_EQ(controllerLog().tokenRequests.size(), 1u) << "one request at a time";
    ASSERT_TRUE(mController->answerTokenRequest(c.answer));
    EXPECT_STREQ(mMailbox->getStatusText(), c.status);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.suspended);
    EXPECT_EQ(refreshToken(), c.refreshTokenAfter);
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mpSession != nullptr, c.checkStarts);
    EXPECT_EQ(checkToken(), c.checkStarts ? "access-1" : "");
    if (!c.checkStarts && !c.suspended) {
      // Retried after the retry period, with a new request.
      EXPECT_EQ(mMailbox->mNextCheckTime, sNow + RETRY_PERIOD_DEFAULT);
      sNow += RETRY_PERIOD_DEFAULT + 1;
      mMailbox->tick(1);
      EXPECT_EQ(controllerLog().tokenRequests.size(), 1u);
    } else if (c.suspended) {
      sNow += 3600;
      ticks(3);
      EXPECT_TRUE(controllerLog().tokenRequests.empty()) << "a suspended mailbox asks for nothing";
    }
    TearDown();
  }
  SetUp();
}

// Without a request: a controller that can start none (no token client) is an unreachable
// endpoint; a mailbox never signed in (no refresh token) waits for the user.
TEST_F(AccessTokenRequest, NoRequestWithoutAClientOrARefreshToken) {
  controllerLog().startsTokenRequests = false;
  startCheck();
  EXPECT_STREQ(mMailbox->getStatusText(), "Failed to connect to server");
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + RETRY_PERIOD_DEFAULT);
  EXPECT_EQ(mMailbox->mpSession, nullptr);
  TearDown();

  SetUp();
  zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, nullptr);
  startCheck();
  EXPECT_STREQ(mMailbox->getStatusText(), "Sign in again");
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  EXPECT_EQ(mMailbox->mpSession, nullptr);
}

// A token serves the checks until shortly before it expires; then it is renewed first.
TEST_F(AccessTokenRequest, TokenIsRenewedShortlyBeforeItExpires) {
  struct Case {
    const char* name;
    uint32_t age;
    bool renewed;
  } cases[] = {
      {"fresh", 0, false},
      {"just outside the margin", 3600 - ACCESS_TOKEN_MARGIN_SECONDS - 1, false},
      {"within the margin", 3600 - ACCESS_TOKEN_MARGIN_SECONDS, true},
      {"expired", 7200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(mMailbox->mAccessToken.keep("access-0", 3600, sNow));
    sNow += c.age;
    startCheck();
    EXPECT_EQ(controllerLog().tokenRequests.size(), c.renewed ? 1u : 0u);
    EXPECT_EQ(checkToken(), c.renewed ? "" : "access-0");
    TearDown();
  }
  SetUp();
}

// A request still out when the record goes away, or when its sign-in is edited, is
// cancelled; the edited mailbox asks again for a token of its new settings.
TEST_F(AccessTokenRequest, RequestOutIsCancelledWithItsRecord) {
  startCheck();
  zMailServer* record = mMailbox.get();
  mMailbox.reset();
  EXPECT_EQ(controllerLog().tokenCancels, std::vector<zMailServer*>{record});
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  TearDown();

  SetUp();
  startCheck();
  ASSERT_TRUE(mMailbox->mAccessToken.keep("stale", 3600, sNow));
  mMailbox->forgetAccessToken();
  EXPECT_EQ(controllerLog().tokenCancels, std::vector<zMailServer*>{mMailbox.get()});
  EXPECT_EQ(mMailbox->mAccessToken.mpToken, nullptr);
  mMailbox->tick(1);
  EXPECT_EQ(controllerLog().tokenRequests, std::vector<zMailServer*>{mMailbox.get()});
}

// "Sign in again" lasts until the user signs in through Mailbox Settings: the new tokens lift
// the suspension and the next check logs in with them.
TEST_F(AccessTokenRequest, SigningInLiftsSignInAgain) {
  startCheck();
  ASSERT_TRUE(mController->answerTokenRequest(answerOf(TOKEN_SIGN_IN_AGAIN)));
  ASSERT_STREQ(mMailbox->getStatusText(), "Sign in again");
  mMailbox->takeAccessToken(answerOf(TOKEN_GRANTED, "access-new", 3600, "refresh-new"));
  EXPECT_STREQ(mMailbox->getStatusText(), "Idle");
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(refreshToken(), "refresh-new");
  // A sign-in that fails later, with no request out, takes nothing away.
  mMailbox->takeAccessToken(answerOf(TOKEN_SIGN_IN_AGAIN));
  EXPECT_STREQ(mMailbox->getStatusText(), "Idle");
  startCheck();
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  EXPECT_EQ(checkToken(), "access-new");
}

// POP2 has no SASL: a POP2 mailbox set to OAuth2 logs in with its password, asking for no token.
TEST_F(AccessTokenRequest, Pop2MailboxLogsInWithItsPassword) {
  mMailbox->mPort = POP2_PORT;
  mMailbox->setProtocol(&POP2_PROTOCOL);
  startCheck();
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  ASSERT_NE(mMailbox->mpSession, nullptr);
  EXPECT_EQ(mMailbox->mpSession->mAccount.mSignIn, SIGN_IN_PASSWORD);
  EXPECT_EQ(checkToken(), "");
}

// The endpoints a sign-in and a refresh talk to, from the one table of providers or, for
// Other, as the user typed them; and the names the settings give profiles and tenants.
TEST(OAuthProfiles, EndpointsOfEachProfile) {
  const std::string longUrl = "https://example.org/" + std::string(OAUTH_URL_SIZE, 'a');
  struct Case {
    const char* name;
    int16_t profile;
    int16_t tenant;
    const char* typedToken;
    bool ok;
    const char* authorize;
    const char* token;
    const char* deviceCode;
    const char* scope;
  } cases[] = {
      {"Microsoft, personal accounts", OAUTH_MICROSOFT, TENANT_CONSUMERS, nullptr, true,
       "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize",
       "https://login.microsoftonline.com/consumers/oauth2/v2.0/token",
       "https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode",
       "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/IMAP.AccessAsUser.All "
       "offline_access"},
      {"Microsoft, work and school", OAUTH_MICROSOFT, TENANT_ORGANIZATIONS, nullptr, true,
       "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize",
       "https://login.microsoftonline.com/organizations/oauth2/v2.0/token",
       "https://login.microsoftonline.com/organizations/oauth2/v2.0/devicecode",
       "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/IMAP.AccessAsUser.All "
       "offline_access"},
      {"Microsoft, an unknown tenant is common", OAUTH_MICROSOFT, 7, nullptr, true,
       "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
       "https://login.microsoftonline.com/common/oauth2/v2.0/token",
       "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode",
       "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/IMAP.AccessAsUser.All "
       "offline_access"},
      {"Google, whatever the typed texts", OAUTH_GOOGLE, TENANT_COMMON, "http://127.0.0.1:1/token", true,
       "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token", "",
       "https://mail.google.com/"},
      {"Other, as typed", OAUTH_OTHER, TENANT_COMMON, "http://127.0.0.1:8080/token", true,
       "http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/token", "", "mail offline"},
      {"Other without its token endpoint", OAUTH_OTHER, TENANT_COMMON, nullptr, false, "", "", "", ""},
      {"Other, an endpoint too long", OAUTH_OTHER, TENANT_COMMON, longUrl.c_str(), false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zOAuthSettings settings;
    settings.mProfile = c.profile;
    settings.mTenant = c.tenant;
    zMailServer::replaceText(&settings.mpAuthorizeEndpoint, "http://127.0.0.1:8080/authorize");
    zMailServer::replaceText(&settings.mpTokenEndpoint, c.typedToken);
    zMailServer::replaceText(&settings.mpScope, "mail offline");
    zOAuthEndpoints endpoints;
    EXPECT_EQ(oauthEndpoints(settings, &endpoints), c.ok);
    EXPECT_STREQ(endpoints.authorize, c.authorize);
    EXPECT_STREQ(endpoints.token, c.token);
    EXPECT_STREQ(endpoints.deviceCode, c.deviceCode);
    EXPECT_STREQ(endpoints.scope, c.scope);
  }
  for (int16_t profile : {OAUTH_MICROSOFT, OAUTH_GOOGLE, OAUTH_OTHER})
    EXPECT_EQ(oauthProfileFromName(oauthProfileName(profile)), profile);
  for (int16_t tenant : {TENANT_CONSUMERS, TENANT_ORGANIZATIONS, TENANT_COMMON})
    EXPECT_EQ(oauthTenantFromName(oauthTenantName(tenant)), tenant);
  EXPECT_EQ(oauthProfileFromName("Yahoo"), OAUTH_MICROSOFT);
  EXPECT_EQ(oauthTenantFromName("contoso"), TENANT_COMMON);
}

// The copy a dialog edits holds every sign-in setting, the secrets' stored forms included;
// released, it is a password mailbox's again.
TEST(OAuthSettings, CopyHoldsEverySettingAndReleaseForgetsThem) {
  zOAuthSettings original;
  original.mSignIn = SIGN_IN_OAUTH2;
  original.mProfile = OAUTH_OTHER;
  original.mTenant = TENANT_ORGANIZATIONS;
  char** texts[] = {&original.mpAuthorizeEndpoint, &original.mpTokenEndpoint, &original.mpScope,
                    &original.mpClientId,          &original.mpClientSecret,  &original.mpRefreshToken,
                    &original.mpStoredClientSecret, &original.mpStoredRefreshToken};
  for (size_t i = 0; i < 8; ++i) zMailServer::replaceText(texts[i], ("text " + std::to_string(i)).c_str());
  zOAuthSettings copy;
  ASSERT_TRUE(copy.copyFrom(original));
  EXPECT_EQ(copy.mSignIn, SIGN_IN_OAUTH2);
  EXPECT_EQ(copy.mProfile, OAUTH_OTHER);
  EXPECT_EQ(copy.mTenant, TENANT_ORGANIZATIONS);
  const char* copied[] = {copy.mpAuthorizeEndpoint, copy.mpTokenEndpoint, copy.mpScope,
                          copy.mpClientId,          copy.mpClientSecret,  copy.mpRefreshToken,
                          copy.mpStoredClientSecret, copy.mpStoredRefreshToken};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_STREQ(copied[i], ("text " + std::to_string(i)).c_str());
    EXPECT_NE(copied[i], *texts[i]) << "a copy of its own";
  }
  copy.release();
  EXPECT_EQ(copy.mSignIn, SIGN_IN_PASSWORD);
  EXPECT_EQ(copy.mpRefreshToken, nullptr);
  EXPECT_EQ(copy.mpStoredRefreshToken, nullptr);
}
