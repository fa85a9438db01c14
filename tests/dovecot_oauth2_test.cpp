// OAuth2 mailboxes checked against Debian's Dovecot with its oauth2 passdb, which asks the
// tests' authorization server (mock_oauth.py) whether the token the check sends is live:
// XOAUTH2 and OAUTHBEARER end to end, through the record, the session and real sockets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mail_protocol.h"
#include "net/socket_factory.h"
#include "tests/support/check_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/json_reader.h"
#include "tests/support/mock_oauth.h"

namespace {

class DovecotOAuth2 : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    mAuthority.reset(new zMockOAuth("", "--user tester"));
    ASSERT_TRUE(mAuthority->mRunning) << mAuthority->mFailure;
  }

  void TearDown() override {
    zCheckFixture::TearDown();
    mServer.reset();
    mAuthority.reset();
  }

  // An access token the authorization server issued, through its device-code flow.
  std::string issuedToken(int length) {
    if (!mAuthority->control("pending_polls=0&token_length=" + std::to_string(length))) return "";
    zJsonValue device, tokens;
    if (!parseJson(mAuthority->plainRequest("POST", "/devicecode", "client_id=tarnwell&scope=mail"), &device))
      return "";
    std::string form = "grant_type=urn:ietf:params:oauth:grant-type:device_code&client_id=tarnwell&device_code=" +
                       device["device_code"].text;
    if (!parseJson(mAuthority->plainRequest("POST", "/token", form), &tokens)) return "";
    return tokens["access_token"].text;
  }

  void startServer(const std::string& mechanisms, bool pop3 = true) {
    if (pop3) mServer.reset(new zDovecot(3, mAuthority->plainUrl("/introspect"), mechanisms));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    GLBSocketFactory = createExecSocket;
    zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
    zMailServer::replaceText(&mMailbox->mpUserName, mServer->mUser);
    zMailServer::replaceText(&mMailbox->mpPassword, "");
    mMailbox->mPort = static_cast<int16_t>(mServer->mPort);
    mMailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
    zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, "refresh");
  }

  // A check to its end with the trace on, signed in with a token of that length the
  // authorization server issued (0: one it never issued); the token, "" when none was had.
  std::string checkWithToken(int tokenLength) {
    std::string token = tokenLength > 0 ? issuedToken(tokenLength) : "never-issued-token";
    if (token.empty() || !mMailbox->mAccessToken.keep(token.c_str(), 3600, sNow + 1000)) return "";
    std::remove("twtrace.log");
    GLBTraceEnabled = 1;
    runCheckToItsEnd();
    return token;
  }

  // The same mailbox read over Dovecot's IMAP, polled to its LOGOUT.
  void startImapServer(const std::string& mechanisms) {
    zDovecotSetup setup;
    setup.messages = 3;
    setup.imap = true;
    setup.oauth2Mechanisms = mechanisms;
    setup.introspectionUrl = mAuthority->plainUrl("/introspect");
    mServer.reset(new zDovecot(setup));
    ASSERT_TRUE(mServer->mRunning) << mServer->mFailure;
    startServer(mechanisms, false);
    mMailbox->mPort = static_cast<int16_t>(mServer->mImapPort);
    mMailbox->setProtocol(&IMAP_PROTOCOL);
    mMailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
    mMailbox->mMayIdle = false;
    mMailbox->deleteSeenIds();
    mMailbox->loadSeenIds();
  }

  std::unique_ptr<zMockOAuth> mAuthority;
  std::unique_ptr<zDovecot> mServer;
};

}  // namespace

// Dovecot lists the mechanisms it is given: the check takes XOAUTH2 where it is listed, else
// OAUTHBEARER, and finds every message; a token the server does not know is refused with
// Dovecot's error challenge and ends as "Sign in again". The trace never holds the token.
TEST_F(DovecotOAuth2, TokenLoginsEndToEnd) {
  struct Case {
    const char* name;
    const char* mechanisms;
    int tokenLength;  // 0: a token the authorization server never issued
    std::vector<std::string> login;  // the commands up to STAT or QUIT, as traced
    const char* status;
  } cases[] = {
      {"XOAUTH2", "xoauth2", 40, {"CAPA", "AUTH XOAUTH2", "****", "STAT"}, "Connection Closed"},
      {"XOAUTH2 beside OAUTHBEARER", "xoauth2,oauthbearer", 40, {"CAPA", "AUTH XOAUTH2", "****", "STAT"},
       "Connection Closed"},
      // Over 4,096 bytes; Dovecot's login takes SASL lines up to 8 KiB, its base64 included.
      {"XOAUTH2, a token of 4,500 bytes", "xoauth2", 4500, {"CAPA", "AUTH XOAUTH2", "****", "STAT"}, "Connection Closed"},
      {"OAUTHBEARER", "oauthbearer", 40, {"CAPA", "AUTH OAUTHBEARER ****", "STAT"}, "Connection Closed"},
      {"OAUTHBEARER, a long token", "oauthbearer", 2000, {"CAPA", "AUTH OAUTHBEARER", "****", "STAT"},
       "Connection Closed"},
      {"XOAUTH2, a token never issued", "xoauth2", 0, {"CAPA", "AUTH XOAUTH2", "****", "", "QUIT"}, "Sign in again"},
      {"OAUTHBEARER, a token never issued", "oauthbearer", 0, {"CAPA", "AUTH OAUTHBEARER ****", "AQ==", "QUIT"},
       "Sign in again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    startServer(c.mechanisms);
    std::string token = checkWithToken(c.tokenLength);
    ASSERT_FALSE(token.empty());
    EXPECT_STREQ(mMailbox->getStatusText(), c.status);
    std::vector<std::string> commands = sentCommands();
    ASSERT_GE(commands.size(), c.login.size());
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + c.login.size()), c.login);
    bool accepted = c.tokenLength > 0;
    EXPECT_EQ(mMailbox->mNewCount, accepted ? 3 : 0);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, !accepted);
    EXPECT_TRUE(controllerLog().tokenRequests.empty()) << "the token held served the check";
    EXPECT_EQ(readFile("twtrace.log").find(token), std::string::npos);
    TearDown();
  }
  SetUp();
}

// The same over Dovecot's IMAP, which offers SASL-IR: the token goes with AUTHENTICATE; a
// token the server does not know gets Dovecot's error challenge, answered as each mechanism
// asks, and ends as "Sign in again" with the mailbox suspended. The trace never holds it.
TEST_F(DovecotOAuth2, ImapTokenLoginsEndToEnd) {
  struct Case {
    const char* name;
    const char* mechanisms;
    int tokenLength;  // 0: a token the authorization server never issued
    std::vector<std::string> login;  // the commands up to EXAMINE or LOGOUT, as traced
  } cases[] = {
      {"XOAUTH2", "xoauth2", 40, {"a1 CAPABILITY", "a2 AUTHENTICATE XOAUTH2 ****", "a3 EXAMINE \"INBOX\""}},
      {"XOAUTH2 beside OAUTHBEARER", "xoauth2,oauthbearer", 40,
       {"a1 CAPABILITY", "a2 AUTHENTICATE XOAUTH2 ****", "a3 EXAMINE \"INBOX\""}},
      {"XOAUTH2, a token of 4,500 bytes", "xoauth2", 4500,
       {"a1 CAPABILITY", "a2 AUTHENTICATE XOAUTH2 ****", "a3 EXAMINE \"INBOX\""}},
      {"OAUTHBEARER", "oauthbearer", 40, {"a1 CAPABILITY", "a2 AUTHENTICATE OAUTHBEARER ****", "a3 EXAMINE \"INBOX\""}},
      {"XOAUTH2, a token never issued", "xoauth2", 0,
       {"a1 CAPABILITY", "a2 AUTHENTICATE XOAUTH2 ****", "", "a3 LOGOUT"}},
      {"OAUTHBEARER, a token never issued", "oauthbearer", 0,
       {"a1 CAPABILITY", "a2 AUTHENTICATE OAUTHBEARER ****", "AQ==", "a3 LOGOUT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    startImapServer(c.mechanisms);
    std::string token = checkWithToken(c.tokenLength);
    ASSERT_FALSE(token.empty());
    std::vector<std::string> commands = sentCommands();
    ASSERT_GE(commands.size(), c.login.size());
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + c.login.size()), c.login);
    bool accepted = c.tokenLength > 0;
    EXPECT_EQ(mMailbox->mLastCheckOk, accepted) << mMailbox->getStatusText();
    EXPECT_EQ(mMailbox->mNewCount, accepted ? 3 : 0);
    if (!accepted) {
      EXPECT_STREQ(mMailbox->getStatusText(), "Sign in again");
    }
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, !accepted);
    EXPECT_TRUE(controllerLog().tokenRequests.empty()) << "the token held served the check";
    EXPECT_EQ(readFile("twtrace.log").find(token), std::string::npos);
    TearDown();
  }
  SetUp();
}
