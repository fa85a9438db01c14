// The record's side of an OAuth2 sign-in: a due check without a token that outlasts it asks
// the controller for one and waits; the answer (a token, "Sign in again", or an unreachable
// endpoint) decides what the check does. Over the recording controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/access_token.h"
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
    zPOPExec* session = mMailbox->mpSession;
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
  startCheck();
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  EXPECT_EQ(checkToken(), "access-new");
}

// POP2 has no SASL: a POP2 mailbox set to OAuth2 logs in with its password, asking for no token.
TEST_F(AccessTokenRequest, Pop2MailboxLogsInWithItsPassword) {
  mMailbox->mPort = POP2_PORT;
  startCheck();
  EXPECT_TRUE(controllerLog().tokenRequests.empty());
  ASSERT_NE(mMailbox->mpSession, nullptr);
  EXPECT_EQ(mMailbox->mpSession->mAccount.mSignIn, SIGN_IN_PASSWORD);
  EXPECT_EQ(checkToken(), "");
}
