// Signing a mailbox in through Mailbox Settings and Sign In as a user would: the sign-in kind,
// "Sign in..." only for an OAuth2 mailbox, the browser sign-in against the tests' server with
// the tests' browser, and the code shown in Sign In with a Code while it is polled; what the
// record keeps after OK; and the mailbox so signed in checked against Dovecot with XOAUTH2,
// refreshed and asked to sign in again. Both builds; under Wine with pictures of the dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/oauth_sign_in_dialogs.h"
#include "core/mail_server.h"
#include "resources/resource_ids.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/dovecot.h"
#include "tests/support/message_pump.h"
#include "tests/support/mock_oauth.h"
#include "tests/support/test_browser.h"

using dialogdriver::act;
using dialogdriver::Step;

namespace {

// The server the provider Microsoft stands for in these tests.
zMockOAuth* gProvider = nullptr;

bool providerEndpoints(const zOAuthSettings& settings, zOAuthEndpoints* endpoints) {
  if (settings.mProfile != OAUTH_MICROSOFT || gProvider == nullptr) return oauthEndpoints(settings, endpoints);
  *endpoints = zOAuthEndpoints();
  std::snprintf(endpoints->authorize, sizeof endpoints->authorize, "%s", gProvider->url("/authorize").c_str());
  std::snprintf(endpoints->token, sizeof endpoints->token, "%s", gProvider->url("/token").c_str());
  std::snprintf(endpoints->deviceCode, sizeof endpoints->deviceCode, "%s", gProvider->url("/devicecode").c_str());
  std::snprintf(endpoints->scope, sizeof endpoints->scope, "%s", "mail offline_access");
  return true;
}

Step typeInto(int id, const std::string& text) {
  return act([id, text](HWND dialog) { EXPECT_TRUE(dialogdriver::type(dialog, id, text)) << id; });
}

// Waits on the dialog of that caption until control id shows text (the dialog's loop runs
// the sign-in meanwhile).
Step waitForText(const char* caption, int id, const std::string& text) {
  auto started = std::make_shared<DWORD>(0);
  return [=](HWND dialog) {
    if (*started == 0) *started = GetTickCount();
    bool late = GetTickCount() - *started > 30000;
    if (dialogdriver::caption(dialog) != caption) return late;
    std::string shown = dialogdriver::text(dialog, id);
    bool there = shown.rfind(text, 0) == 0;
    EXPECT_FALSE(late && !there) << caption << " shows " << shown;
    return there || late;
  };
}

Step picture(const std::string& name) {
#ifdef _WIN32
  return dialogScreenshot(name);
#else
  (void)name;
  return act([](HWND) {});
#endif
}

// The steps that sign the edited mailbox in at server with the browser: OAuth2, "Sign in...",
// Other with the server's endpoints, and OK in both dialogs.
std::vector<Step> signInSteps(const zMockOAuth& server) {
  return {click(IDC_SIGN_IN_OAUTH2),
          click(IDC_SIGN_IN),
          click(IDC_PROFILE_OTHER),
          typeInto(IDC_CLIENT_ID, "tarnwell-test"),
          typeInto(IDC_AUTHORIZE_URL, server.url("/authorize")),
          typeInto(IDC_TOKEN_URL, server.url("/token")),
          typeInto(IDC_SCOPE, "mail offline_access"),
          click(IDC_SIGN_IN_BROWSER),
          waitForText("Sign In", IDC_SIGN_IN_STATUS, "Signed in."),
          click(IDOK),
          click(IDOK)};
}

class SignInDialogs : public zDialogFixture {
 protected:
  void TearDown() override {
    GLBOAuthEndpointsLookup = oauthEndpoints;
    gProvider = nullptr;
    zDialogFixture::TearDown();
  }
  zMailServer* popMailbox() {
    zMailServer* mailbox = addMailbox("ann@example.org", "outlook.office365.com");
    zMailServer::replaceText(&mailbox->mpPassword, "");
    mailbox->mPort = 995;
    mailbox->mFlags |= MAILBOX_POP3;
    controller()->mCurrServer = 0;
    return mailbox;
  }
};

}  // namespace

TEST_F(SignInDialogs, TheBrowserSignInThroughMailboxSettings) {
  ASSERT_TRUE(useTestBrowser());
  zMockOAuth server("", "--token_length 6000");
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* mailbox = popMailbox();
  drive({expectEnabled(IDC_SIGN_IN, false), expectEnabled(IDC_PASSWORD, true), click(IDC_SIGN_IN_OAUTH2),
         expectEnabled(IDC_SIGN_IN, true), expectEnabled(IDC_PASSWORD, false), picture("dialog-mailbox-settings-oauth2"),
         click(IDC_SIGN_IN),
         act([](HWND dialog) { EXPECT_EQ("Sign In", dialogdriver::caption(dialog)); }),
         expectEnabled(IDC_TENANT_COMMON, true), expectEnabled(IDC_TOKEN_URL, false), click(IDC_PROFILE_OTHER),
         expectEnabled(IDC_TENANT_COMMON, false), expectEnabled(IDC_TOKEN_URL, true),
         expectEnabled(IDC_SIGN_IN_CODE, false), typeInto(IDC_CLIENT_ID, "tarnwell-test"),
         typeInto(IDC_AUTHORIZE_URL, server.url("/authorize")), typeInto(IDC_TOKEN_URL, server.url("/token")),
         typeInto(IDC_SCOPE, "mail offline_access"), click(IDC_SIGN_IN_BROWSER),
         waitForText("Sign In", IDC_SIGN_IN_STATUS, "Signed in."), click(IDOK), click(IDOK)},
        [&] { controller()->editCurrentServer(); });
  EXPECT_EQ(SIGN_IN_OAUTH2, mailbox->mOAuth.mSignIn);
  EXPECT_EQ(OAUTH_OTHER, mailbox->mOAuth.mProfile);
  ASSERT_NE(nullptr, mailbox->mOAuth.mpClientId);
  EXPECT_STREQ("tarnwell-test", mailbox->mOAuth.mpClientId);
  ASSERT_NE(nullptr, mailbox->mOAuth.mpRefreshToken);
  EXPECT_EQ(0, std::strncmp(mailbox->mOAuth.mpRefreshToken, "rt-", 3));
  ASSERT_NE(nullptr, mailbox->mAccessToken.mpToken);
  EXPECT_EQ(6000u, std::strlen(mailbox->mAccessToken.mpToken));
}

TEST_F(SignInDialogs, TheCodeIsShownWhileItIsPolled) {
  zMockOAuth server("good", "--pending_polls 2 --interval 1");
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  gProvider = &server;
  GLBOAuthEndpointsLookup = providerEndpoints;
  zMailServer* mailbox = popMailbox();
  mailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
  drive({click(IDC_SIGN_IN), expectEnabled(IDC_SIGN_IN_CODE, true), typeInto(IDC_CLIENT_ID, "tarnwell-test"),
         picture("dialog-sign-in"), click(IDC_SIGN_IN_CODE), waitForText("Sign In with a Code", IDC_USER_CODE, "TW-"),
         act([&](HWND dialog) {
           EXPECT_EQ(server.url("/device"), dialogdriver::text(dialog, IDC_VERIFICATION_URI));
         }),
         picture("dialog-sign-in-code"),
         // The code dialog closes itself once the provider has the approval.
         waitForText("Sign In", IDC_SIGN_IN_STATUS, "Signed in."), click(IDOK), click(IDOK)},
        [&] { controller()->editCurrentServer(); });
  EXPECT_EQ(OAUTH_MICROSOFT, mailbox->mOAuth.mProfile);
  ASSERT_NE(nullptr, mailbox->mOAuth.mpRefreshToken);
  EXPECT_EQ(0, std::strncmp(mailbox->mOAuth.mpRefreshToken, "rt-", 3));
  EXPECT_NE(nullptr, mailbox->mAccessToken.mpToken);
}

TEST_F(SignInDialogs, APop2MailboxSignsInWithItsPasswordOnly) {
  zMailServer* mailbox = addMailbox("ann", "pop2.example.org");
  mailbox->mPort = 109;
  mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
  mailbox->setProtocol(&POP2_PROTOCOL);
  controller()->mCurrServer = 0;
  drive({expectEnabled(IDC_SIGN_IN_OAUTH2, false), expectEnabled(IDC_SIGN_IN, false), click(IDOK)},
        [&] { controller()->editCurrentServer(); });
  EXPECT_EQ(SIGN_IN_PASSWORD, mailbox->mOAuth.mSignIn);
}

// IMAP has SASL: its mailbox may be an OAuth2 one, kept so after OK and shown so again; once
// Advanced makes it a POP2 one, OAuth2 is no longer offered.
TEST_F(SignInDialogs, AnImapMailboxMaySignInWithOAuth2) {
  zMailServer* mailbox = addMailbox("ann", "imap.example.org");
  mailbox->mPort = 143;
  mailbox->mFlags &= static_cast<uint16_t>(~MAILBOX_POP3);
  mailbox->setProtocol(&IMAP_PROTOCOL);
  controller()->mCurrServer = 0;
  drive({expectEnabled(IDC_SIGN_IN_OAUTH2, true), click(IDC_SIGN_IN_OAUTH2), expectEnabled(IDC_SIGN_IN, true),
         expectEnabled(IDC_PASSWORD, false), click(IDOK)},
        [&] { controller()->editCurrentServer(); });
  EXPECT_EQ(SIGN_IN_OAUTH2, mailbox->mOAuth.mSignIn);
  EXPECT_TRUE(mailbox->usesOAuth2());
  drive({expectEnabled(IDC_SIGN_IN, true), expectEnabled(IDC_PASSWORD, false), click(IDC_ADVANCED), click(IDC_POP2),
         click(IDOK), expectEnabled(IDC_SIGN_IN_OAUTH2, false), expectEnabled(IDC_SIGN_IN, false),
         expectEnabled(IDC_PASSWORD, true), click(IDCANCEL)},
        [&] { controller()->editCurrentServer(); });
}

// The whole way: signed in through the dialogs, checked against Dovecot with XOAUTH2 (Dovecot
// asks the authorization server whether the token is live), the token refreshed with the
// refresh token, which rotates and is saved protected at once, and an invalid_grant shown as
// "Sign in again" with the mailbox suspended.
TEST_F(SignInDialogs, SignedInCheckedRefreshedAndAskedToSignInAgain) {
  ASSERT_TRUE(useTestBrowser());
  zMockOAuth authority("", "--user tester --token_length 3000");
  ASSERT_TRUE(authority.mRunning) << authority.mFailure;
  zDovecot server(3, authority.plainUrl("/introspect"), "xoauth2");
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zMailServer* mailbox = addMailbox(server.mUser, "127.0.0.1");
  zMailServer::replaceText(&mailbox->mpPassword, "");
  mailbox->mPort = static_cast<int16_t>(server.mPort);
  mailbox->mFlags |= MAILBOX_POP3;
  controller()->mCurrServer = 0;
  drive(signInSteps(authority), [&] { controller()->editCurrentServer(); });
  ASSERT_NE(nullptr, mailbox->mAccessToken.mpToken);
  std::string firstRefresh = mailbox->mOAuth.mpRefreshToken;

  // The new mail is told in the title alone, so that no message box waits for an answer.
  controller()->mFlags = BOC_SET_TITLE;
  // A check as the timer runs it: the last one's end cleared away first, then one due now,
  // up to its end or to the "Sign in again" that ends it before it begins.
  auto check = [&] {
    mWindow->setTimer(MAIN_TIMER_PERIOD, MAIN_TIMER_ID);
    bool cleared = pumpUntil([&] { return mailbox->mCheckState == CHECK_IDLE; }, 10000);
    mailbox->mNextCheckTime = sNow - 1;
    bool ended = cleared && pumpUntil(
                                [&] {
                                  return mailbox->mCheckState == CHECK_ENDED ||
                                         mailbox->mStatus == STATUS_SIGN_IN_AGAIN;
                                },
                                30000);
    mWindow->setTimer(0, MAIN_TIMER_ID);
    return ended;
  };
  ASSERT_TRUE(check());
  EXPECT_EQ(3, mailbox->mMessageCount);
  EXPECT_EQ(3, mailbox->mNewCount);

  // The token runs out: the next check refreshes it first, with the rotated refresh token
  // saved at once, and is let in with the new token.
  mailbox->mAccessToken.forget();
  ASSERT_TRUE(check());
  EXPECT_EQ(3, mailbox->mMessageCount);
  ASSERT_NE(nullptr, mailbox->mOAuth.mpRefreshToken);
  std::string rotated = mailbox->mOAuth.mpRefreshToken;
  EXPECT_NE(firstRefresh, rotated);
  std::string saved = readFile("Server.TW");
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(std::string::npos, saved.find(rotated)) << "the refresh token is saved protected";
  EXPECT_NE(std::string::npos, authority.log().find("\"refresh_token\": \"" + firstRefresh + "\""));

  // The provider no longer takes the refresh token.
  ASSERT_TRUE(authority.control("token_failure=invalid_grant"));
  mailbox->mAccessToken.forget();
  ASSERT_TRUE(check());
  EXPECT_EQ(STATUS_SIGN_IN_AGAIN, mailbox->mStatus);
  EXPECT_NE(0, mailbox->mFlags & MAILBOX_SUSPENDED);
}
