// The IMAP session against a scripted server: the conversation of a check, what it fetches and
// keeps, the login's strings, the folder, and what it never asks (no STORE, no SELECT, no
// body without PEEK, so that no \Seen flag changes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/imap_exec.h"
#include "core/mail_protocol.h"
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
