// The IMAP session against a scripted server: the conversation of a check, what it fetches and
// keeps, the login's strings, the folder, and what it never asks (no STORE, no SELECT, no
// body without PEEK, so that no \Seen flag changes).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/imap_exec.h"
#include "core/mail_protocol.h"
#include "tests/support/base64_text.h"
#include "tests/support/check_fixture.h"

namespace {

class IMAPCheck : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    useImap();
  }

  // Starts a check and answers the greeting with capabilities.
  void connect(const std::string& capabilities) {
    sNow += 1000;
    startCheck();
    ASSERT_NE(socket(), nullptr);
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver("* OK ready\r\n");
    EXPECT_EQ(socket()->takeSent(), "a1 CAPABILITY\r\n");
    socket()->deliver("* CAPABILITY " + capabilities + "\r\na1 OK done\r\n");
  }

  // From a login accepted to the search: the folder's messages and UIDVALIDITY.
  void examine(const std::string& tag, uint32_t exists, uint32_t validity) {
    socket()->deliver("* " + std::to_string(exists) + " EXISTS\r\n* OK [UIDVALIDITY " + std::to_string(validity) +
                      "] ok\r\n* OK [UIDNEXT 100] next\r\n" + tag + " OK [READ-ONLY] examined\r\n");
  }

  static std::string fetched(uint32_t number, uint32_t uid, const std::string& from, const std::string& subject) {
    std::string header = "From: " + from + "\r\nSubject: " + subject + "\r\n\r\n";
    std::string text = "Hello\r\n";
    return "* " + std::to_string(number) + " FETCH (UID " + std::to_string(uid) + " BODY[HEADER] {" +
           std::to_string(header.size()) + "}\r\n" + header + " BODY[TEXT]<0> {" + std::to_string(text.size()) +
           "}\r\n" + text + ")\r\n";
  }

  // The rest of a check from the search on: the UIDs listed, the new ones fetched, LOGOUT.
  std::string searchAndFetch(const std::string& uids, const std::string& fetchAnswer) {
    std::string sent = socket()->takeSent();
    socket()->deliver("* SEARCH " + uids + "\r\na4 OK searched\r\n");
    sent += socket()->takeSent();
    if (!fetchAnswer.empty()) {
      socket()->deliver(fetchAnswer + "a5 OK fetched\r\n");
      sent += socket()->takeSent();
    }
    socket()->deliver("* BYE bye\r\n" + std::string(fetchAnswer.empty() ? "a5" : "a6") + " OK out\r\n");
    socket()->peerClose();
    mMailbox->tick(1);
    return sent;
  }
};

}  // namespace

// A first check announces what the folder holds; the next announces only what arrived since;
// a new UIDVALIDITY takes the folder as seen. The state goes to the mailbox's own file.
TEST_F(IMAPCheck, NewMessagesFetchedAndTheSetSeenKept) {
  connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
  EXPECT_EQ(socket()->takeSent(), "a2 AUTHENTICATE PLAIN AGJvYgBzM2NyZXQ=\r\n");
  socket()->deliver("a2 OK logged in\r\n");
  EXPECT_EQ(socket()->takeSent(), "a3 EXAMINE \"INBOX\"\r\n");
  examine("a3", 3, 7);
  std::string sent = searchAndFetch("4 9 5", fetched(1, 4, "Ann <ann@example.org>", "One") +
                                                 fetched(2, 5, "Ben <ben@example.org>", "Two") +
                                                 fetched(3, 9, "Cy <cy@example.org>", "Three"));
  EXPECT_EQ(sent, "a4 UID SEARCH ALL\r\na5 UID FETCH 4:5,9 (UID BODY.PEEK[HEADER] BODY.PEEK[TEXT]<0.8000>)\r\n"
                  "a6 LOGOUT\r\n");
  EXPECT_TRUE(mMailbox->mLastCheckOk);
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(mMailbox->mMessages.mCount, 3);
  EXPECT_NE(summaryLines(mMailbox.get()).find("Subject: Three"), std::string::npos) << summaryLines(mMailbox.get());
  EXPECT_EQ(readFile("imap0001.tw"), "7 4:5,9\r\n");
  EXPECT_EQ(readFile("uidl0001.tw"), "") << "POP's cache is not written for an IMAP mailbox";

  connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
  socket()->deliver("a2 OK logged in\r\n");
  examine("a3", 3, 7);
  sent = searchAndFetch("5 9 12", fetched(3, 12, "Di <di@example.org>", "Four"));
  EXPECT_NE(sent.find("a5 UID FETCH 12 "), std::string::npos) << sent;
  EXPECT_EQ(mMailbox->mNewCount, 4);
  EXPECT_EQ(readFile("imap0001.tw"), "7 5,9,12\r\n");

  connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
  socket()->deliver("a2 OK logged in\r\n");
  examine("a3", 2, 8);
  sent = searchAndFetch("1 2", "");
  EXPECT_EQ(sent.find("FETCH"), std::string::npos) << "a new UIDVALIDITY announces nothing: " << sent;
  EXPECT_EQ(mMailbox->mNewCount, 4);
  EXPECT_EQ(readFile("imap0001.tw"), "8 1:2\r\n");
  EXPECT_TRUE(mMailbox->mLastCheckOk);
}

// LOGIN's strings: quoted with their escapes, a literal for 8-bit bytes (after the server's
// "+", or at once with LITERAL+), and never sent with a line end in them. The trace shows no
// password.
TEST_F(IMAPCheck, LoginStringsQuotedOrLiteralAndNeverInTheTrace) {
  struct Case {
    const char* password;
    const char* capabilities;
    std::vector<std::string> sent;  // the login's parts, each after the server's answer to the last
  };
  const Case cases[] = {
      {"p\"a\\ss", "IMAP4rev1", {"a2 LOGIN \"bob\" \"p\\\"a\\\\ss\"\r\n"}},
      {"p\xc3\xa4ss", "IMAP4rev1", {"a2 LOGIN \"bob\" {5}\r\n", "p\xc3\xa4ss\r\n"}},
      {"p\xc3\xa4ss", "IMAP4rev1 LITERAL+", {"a2 LOGIN \"bob\" {5+}\r\np\xc3\xa4ss\r\n"}},
      {"two\r\nlines", "IMAP4rev1", {"a3 LOGOUT\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    SetUp();
    GLBTraceEnabled = 1;
    zMailServer::replaceText(&mMailbox->mpPassword, c.password);
    connect(c.capabilities);
    for (size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(socket()->takeSent(), c.sent[i]);
      if (i + 1 < c.sent.size()) socket()->deliver("+ go on\r\n");
    }
    bool refused = c.sent.back() == "a3 LOGOUT\r\n";
    if (!refused) {
      socket()->deliver("a2 OK logged in\r\n");
      EXPECT_EQ(socket()->takeSent(), "a3 EXAMINE \"INBOX\"\r\n");
    } else {
      EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
    }
    std::string trace = readFile("twtrace.log");
    EXPECT_EQ(trace.find("ss"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("lines"), std::string::npos) << trace;
    GLBTraceEnabled = 0;
    TearDown();
  }
  SetUp();
}

// The folder of the mailbox's settings is examined, quoted; one that names nothing fails
// the check with its own status.
TEST_F(IMAPCheck, TheFolderOfTheSettingsIsExamined) {
  zMailServer::replaceText(&mMailbox->mpFolder, "Lists/tarn \"well\"");
  connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
  socket()->takeSent();
  socket()->deliver("a2 OK logged in\r\n");
  EXPECT_EQ(socket()->takeSent(), "a3 EXAMINE \"Lists/tarn \\\"well\\\"\"\r\n");
  socket()->deliver("a3 NO [NONEXISTENT] no such folder\r\n");
  EXPECT_EQ(socket()->takeSent(), "a4 LOGOUT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_FOLDER_FAILED);
  EXPECT_STREQ(mMailbox->getStatusText(), "Failed to open the folder (EXAMINE)");
}

// A mailbox that requires STARTTLS of a server that does not offer it never logs in; a
// refused login suspends the mailbox as POP3's does.
TEST_F(IMAPCheck, NoStartTlsAndARefusedLogin) {
  mMailbox->mSecurity = SECURITY_STLS;
  connect("IMAP4rev1 AUTH=PLAIN");
  EXPECT_EQ(socket()->takeSent(), "a2 LOGOUT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_NO_STLS);

  SetUp();
  connect("IMAP4rev1");
  EXPECT_EQ(socket()->takeSent(), "a2 LOGIN \"bob\" \"s3cret\"\r\n");
  socket()->deliver("a2 NO [AUTHENTICATIONFAILED] wrong\r\n");
  EXPECT_EQ(socket()->takeSent(), "a3 LOGOUT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
}

// A hostile server after the login: the check ends with a defined status and its failure is
// retried, whatever the server does; what it cannot make the session hold is bounded.
TEST_F(IMAPCheck, AHostileServerEndsTheCheckAsAFailure) {
  const std::string kExamined = "* 2 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\na3 OK done\r\n";
  struct Case {
    const char* what;
    std::string script;  // after the login's OK
    bool close;          // the server closes after it
    int ticks;           // after it, each with an untagged line of the server's
    int16_t status;
  };
  const Case cases[] = {
      {"BYE mid-fetch", kExamined + "* SEARCH 1 2\r\na4 OK\r\n* 1 FETCH (UID 1 BODY[HEADER] {5}\r\nFrom:)\r\n* BYE going\r\n",
       true, 0, STATUS_CLOSED},
      {"a literal that lies", kExamined + "* SEARCH 1\r\na4 OK\r\n* 1 FETCH (UID 1 BODY[HEADER] {4000000000}\r\nabc", true,
       0, STATUS_CLOSED},
      {"a server that never tags", kExamined + "* SEARCH 1\r\n", false, REPLY_TOTAL_TICKS + 1, STATUS_TIMED_OUT},
      {"a refused search", kExamined + "a4 NO no\r\n", false, 0, STATUS_SEARCH_FAILED},
      {"a refused fetch", kExamined + "* SEARCH 1\r\na4 OK\r\na5 NO gone\r\n", false, 0, STATUS_FETCH_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
    socket()->deliver("a2 OK logged in\r\n");
    socket()->deliver(c.script, 7);
    if (c.close) socket()->peerClose();
    for (int i = 0; i < c.ticks && mMailbox->mCheckState == CHECK_RUNNING; ++i) {
      socket()->deliver("* OK still here\r\n");
      ticks(1);
    }
    if (!c.close && c.ticks == 0) {
      EXPECT_NE(socket()->takeSent().find("LOGOUT"), std::string::npos);
      socket()->peerClose();
    }
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mStatus, c.status) << mMailbox->getStatusText();
    EXPECT_FALSE(mMailbox->mLastCheckOk);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + RETRY_PERIOD_DEFAULT);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
    TearDown();
  }
  SetUp();
}

// An OAuth2 mailbox signs in with its access token as POP3's does: XOAUTH2, listed or not,
// else OAUTHBEARER where it alone is listed; with the command where the server offers
// SASL-IR, else after its "+". The error a server sends as a challenge is answered as each
// mechanism asks; a refusal ends as "Sign in again" with the token forgotten, a server that
// cannot take the login now as a busy mailbox. The trace never holds the token.
TEST_F(IMAPCheck, BearerTokenLoginsAndTheirRefusals) {
  const std::string token = "ya29.bob-access-token";
  const std::string xoauth2 = base64Of("user=bob\x01" "auth=Bearer " + token + "\x01\x01");
  const std::string oauthbearer =
      base64Of("n,a=bob,\x01host=mail.example\x01port=143\x01" "auth=Bearer " + token + "\x01\x01");
  const std::string errorChallenge = "+ " + base64Of("{\"status\":\"400\",\"schemes\":\"Bearer\"}") + "\r\n";
  const std::string examine = "a3 EXAMINE \"INBOX\"\r\n";
  const std::string logout = "a3 LOGOUT\r\n";
  struct Case {
    const char* name;
    const char* capabilities;
    std::vector<std::string> answers;  // the server's, after CAPABILITY
    std::vector<std::string> sent;     // the first before any answer, then one after each
    int16_t status;
  };
  const Case cases[] = {
      {"XOAUTH2 with SASL-IR", "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=XOAUTH2 AUTH=OAUTHBEARER",
       {"a2 OK signed in\r\n"}, {"a2 AUTHENTICATE XOAUTH2 " + xoauth2 + "\r\n", examine}, STATUS_LOGGED_IN},
      {"XOAUTH2 not listed, without SASL-IR", "IMAP4rev1 AUTH=PLAIN", {"+ \r\n", "a2 OK signed in\r\n"},
       {"a2 AUTHENTICATE XOAUTH2\r\n", xoauth2 + "\r\n", examine}, STATUS_LOGGED_IN},
      {"OAUTHBEARER alone, with SASL-IR", "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=OAUTHBEARER", {"a2 OK signed in\r\n"},
       {"a2 AUTHENTICATE OAUTHBEARER " + oauthbearer + "\r\n", examine}, STATUS_LOGGED_IN},
      {"OAUTHBEARER alone, without SASL-IR", "IMAP4rev1 AUTH=OAUTHBEARER", {"+ \r\n", "a2 OK signed in\r\n"},
       {"a2 AUTHENTICATE OAUTHBEARER\r\n", oauthbearer + "\r\n", examine}, STATUS_LOGGED_IN},
      {"XOAUTH2's error challenge, answered with an empty line", "IMAP4rev1 SASL-IR AUTH=XOAUTH2",
       {errorChallenge, "a2 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"},
       {"a2 AUTHENTICATE XOAUTH2 " + xoauth2 + "\r\n", "\r\n", logout}, STATUS_SIGN_IN_AGAIN},
      {"OAUTHBEARER's error challenge, answered with %x01", "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER",
       {errorChallenge, "a2 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"},
       {"a2 AUTHENTICATE OAUTHBEARER " + oauthbearer + "\r\n", "AQ==\r\n", logout}, STATUS_SIGN_IN_AGAIN},
      {"refused without a response code", "IMAP4rev1 SASL-IR AUTH=XOAUTH2", {"a2 NO no\r\n"},
       {"a2 AUTHENTICATE XOAUTH2 " + xoauth2 + "\r\n", logout}, STATUS_SIGN_IN_AGAIN},
      {"challenges after the error's answer", "IMAP4rev1 SASL-IR AUTH=XOAUTH2", {errorChallenge, "+ \r\n", "+ \r\n"},
       {"a2 AUTHENTICATE XOAUTH2 " + xoauth2 + "\r\n", "\r\n", "*\r\n", logout}, STATUS_SIGN_IN_AGAIN},
      {"a server that cannot take it now", "IMAP4rev1 SASL-IR AUTH=XOAUTH2", {"a2 NO [UNAVAILABLE] later\r\n"},
       {"a2 AUTHENTICATE XOAUTH2 " + xoauth2 + "\r\n", logout}, STATUS_MAILBOX_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::remove("twtrace.log");
    GLBTraceEnabled = 1;
    mMailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
    zMailServer::replaceText(&mMailbox->mOAuth.mpRefreshToken, "refresh-1");
    ASSERT_TRUE(mMailbox->mAccessToken.keep(token.c_str(), 3600, sNow + 1000));
    connect(c.capabilities);
    EXPECT_EQ(socket()->takeSent(), c.sent[0]);
    for (size_t i = 0; i < c.answers.size(); ++i) {
      socket()->deliver(c.answers[i]);
      EXPECT_EQ(socket()->takeSent(), i + 1 < c.sent.size() ? c.sent[i + 1] : "") << c.answers[i];
    }
    EXPECT_EQ(mMailbox->mStatus, c.status) << mMailbox->getStatusText();
    if (c.status == STATUS_SIGN_IN_AGAIN) {
      EXPECT_STREQ(mMailbox->getStatusText(), "Sign in again");
    }
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.status == STATUS_SIGN_IN_AGAIN);
    EXPECT_EQ(mMailbox->mAccessToken.mpToken == nullptr, c.status == STATUS_SIGN_IN_AGAIN)
        << "a refused token is not sent again";
    EXPECT_TRUE(controllerLog().tokenRequests.empty()) << "the token held serves the check";
    std::string trace = readFile("twtrace.log");
    EXPECT_NE(trace.find("AUTHENTICATE "), std::string::npos) << trace;
    EXPECT_EQ(trace.find(token), std::string::npos) << trace;
    EXPECT_EQ(trace.find(xoauth2.substr(0, 24)), std::string::npos) << trace;
    EXPECT_EQ(trace.find(oauthbearer.substr(0, 24)), std::string::npos) << trace;
    GLBTraceEnabled = 0;
    TearDown();
  }
  SetUp();
}

// The FETCH answers only what it asked for: a message the server adds unasked, or sends a
// second time, is not announced, however many the server sends.
TEST_F(IMAPCheck, OnlyTheMessagesAskedForAreTaken) {
  connect("IMAP4rev1 AUTH=PLAIN SASL-IR");
  socket()->takeSent();
  socket()->deliver("a2 OK logged in\r\n");
  socket()->takeSent();
  examine("a3", 2, 7);
  std::string unasked;
  for (uint32_t uid = 100; uid < 100 + 2 * MAX_TOPS; ++uid) unasked += fetched(3, uid, "Eve <eve@example.org>", "Unasked");
  std::string sent = searchAndFetch("4 5", fetched(1, 4, "Ann <ann@example.org>", "One") + unasked +
                                               fetched(1, 4, "Ann <ann@example.org>", "Again") +
                                               fetched(2, 5, "Ben <ben@example.org>", "Two"));
  EXPECT_NE(sent.find("a5 UID FETCH 4:5 "), std::string::npos) << sent;
  EXPECT_TRUE(mMailbox->mLastCheckOk);
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(mMailbox->mMessages.mCount, 2);
  std::string summaries = summaryLines(mMailbox.get());
  EXPECT_NE(summaries.find("Subject: Two"), std::string::npos) << summaries;
  EXPECT_EQ(summaries.find("Unasked"), std::string::npos) << summaries;
  EXPECT_EQ(summaries.find("Again"), std::string::npos) << summaries;
}
