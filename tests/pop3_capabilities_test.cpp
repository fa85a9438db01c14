// What the server lists in answer to CAPA steers the session: the login (AUTH PLAIN or USER
// and PASS), whether TOPs are pipelined, STLS and LOGIN-DELAY. A server that refuses CAPA is
// spoken to one command at a time. Over a scripted connection, then over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/pop3_exec.h"
#include "core/transfer_encodings.h"
#include "net/socket_factory.h"
#include "tests/support/base64_text.h"
#include "tests/support/check_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"

namespace {

const char kGreeting[] = "+OK ready\r\n";
// The PLAIN response of bob and s3cret: no authorization identity, NUL, user, NUL, password.
const char kPlainResponse[] = "AGJvYgBzM2NyZXQ=";

// The commands of a conversation: a followed by b.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a line of base64 and its CRLF carries; "(not a base64 line)" for anything else.
std::string decodedLine(const std::string& line) {
  std::vector<char> decoded(line.size() + 1);
  int32_t length = 0;
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0 ||
      !decodeBase64(line.data(), static_cast<int32_t>(line.size() - 2), decoded.data(), &length, zEncodedForm::Word))
    return "(not a base64 line)";
  return std::string(decoded.data(), static_cast<size_t>(length));
}

std::string headerOf(const std::string& number) {
  return "+OK\r\nFrom: Sender " + number + "\r\nSubject: Message " + number + "\r\n\r\n.\r\n";
}

// A server of three new messages. capabilities is its answer to CAPA; auth its answer to
// AUTH and to each line the client sends within the exchange.
struct zServerModel {
  std::string capabilities;
  std::vector<std::string> auth = {"+OK Logged in.\r\n"};
  size_t authAnswered = 0;

  std::string reply(const std::string& line) {
    std::string command = line.substr(0, 4);
    if (authAnswered > 0 && authAnswered < auth.size()) return auth[authAnswered++];
    if (command == "CAPA") return capabilities;
    if (command == "AUTH") return auth[authAnswered++];
    if (command == "USER") return "+OK\r\n";
    if (command == "PASS") return "+OK Logged in.\r\n";
    if (command == "STAT") return "+OK 3 300\r\n";
    if (command == "UIDL") return "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n";
    if (command == "TOP ") return headerOf(line.substr(4, line.find(' ', 4) - 4));
    if (command == "QUIT") return "+OK bye\r\n";
    if (command == "STLS") return "-ERR not now\r\n";
    return "-ERR unknown command\r\n";
  }
};

class Pop3Capabilities : public zCheckFixture {
 protected:
  // Runs a check against the model: each group of commands the session sent before it was
  // answered, lines apart by "|", until QUIT or silence. The server answers a group at once.
  std::vector<std::string> converse(zServerModel& server) {
    std::vector<std::string> groups;
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver(kGreeting);
    bool quit = false;
    while (!quit && socket() != nullptr && groups.size() < 50) {
      std::string sent = socket()->takeSent();
      if (sent.empty()) break;
      std::string group, replies;
      for (size_t at = 0; at < sent.size();) {
        size_t end = sent.find("\r\n", at);
        std::string line = sent.substr(at, end - at);
        at = end + 2;
        group += (group.empty() ? "" : "|") + line;
        replies += server.reply(line);
        quit = quit || line == "QUIT";
      }
      groups.push_back(group);
      socket()->deliver(replies);
    }
    return groups;
  }

  zPOP3Exec* session() { return static_cast<zPOP3Exec*>(mMailbox->mpSession); }
};

}  // namespace

// Each server's listing and what the session sends it, group by group: a group of more than
// one line is sent before the server answered the first of them.
TEST_F(Pop3Capabilities, WhatTheServerListsSteersTheLoginAndThePipeline) {
  const std::vector<std::string> userPass = {"CAPA", "USER bob", "PASS s3cret", "STAT", "UIDL"};
  const std::vector<std::string> authPlain = {"CAPA", std::string("AUTH PLAIN ") + kPlainResponse, "STAT", "UIDL"};
  const std::vector<std::string> oneAtATime = {"TOP 1 100", "TOP 2 100", "TOP 3 100", "QUIT"};
  const std::vector<std::string> pipelined = {"TOP 1 100|TOP 2 100|TOP 3 100|QUIT"};
  struct Case {
    const char* name;
    std::string capabilities;
    std::vector<std::string> groups;
  } cases[] = {
      {"CAPA refused: an RFC 1939 server", "-ERR unknown command\r\n", join(userPass, oneAtATime)},
      {"USER without PIPELINING", "+OK\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n", join(userPass, oneAtATime)},
      {"USER and PIPELINING", "+OK\r\nTOP\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n", join(userPass, pipelined)},
      {"an empty listing", "+OK\r\n.\r\n", join(userPass, oneAtATime)},
      {"SASL PLAIN and PIPELINING", "+OK\r\nSASL PLAIN LOGIN\r\nPIPELINING\r\nUSER\r\n.\r\n",
       join(authPlain, pipelined)},
      {"SASL PLAIN among others, in lower case", "+OK Capability list follows\r\nsasl login plain\r\ntop\r\n.\r\n",
       join(authPlain, oneAtATime)},
      {"SASL without PLAIN", "+OK\r\nSASL XOAUTH2 OAUTHBEARER\r\nUSER\r\n.\r\n", join(userPass, oneAtATime)},
      {"PLAIN outside SASL", "+OK\r\nPLAIN\r\nX-PIPELINING\r\n.\r\n", join(userPass, oneAtATime)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    zServerModel server;
    server.capabilities = c.capabilities;
    EXPECT_EQ(converse(server), c.groups);
    // The first check shows every message, however the server reads its commands.
    EXPECT_EQ(mMailbox->mStatus, STATUS_LOGGED_OUT);
    EXPECT_EQ(mMailbox->mNewCount, 3);
    EXPECT_EQ(mMailbox->mMessages.mCount, 3);
    TearDown();
  }
  SetUp();
}

// A SASL exchange (RFC 5034): a response too long for the AUTH line waits for the server's
// empty challenge; a refusal, or a challenge after the whole response (answered with "*"),
// ends as a refused USER or PASS does. The trace never holds the response.
TEST_F(Pop3Capabilities, SaslExchangesAndTheirRefusals) {
  const std::string longPassword(9000, 'p');
  const std::string longResponse = base64Of(std::string(1, '\0') + "bob" + '\0' + longPassword);
  const std::string shortAuth = std::string("AUTH PLAIN ") + kPlainResponse;
  struct Case {
    const char* name;
    std::string password;
    std::vector<std::string> auth;  // the server's answers in the exchange
    std::vector<std::string> groups;
    int status;
  } cases[] = {
      {"accepted with the initial response", "s3cret", {"+OK Logged in.\r\n"},
       {"CAPA", shortAuth, "STAT", "UIDL", "TOP 1 100|TOP 2 100|TOP 3 100|QUIT"}, STATUS_LOGGED_OUT},
      {"a response of more than 8 KiB on its own line", longPassword, {"+ \r\n", "+OK Logged in.\r\n"},
       {"CAPA", "AUTH PLAIN", longResponse, "STAT", "UIDL", "TOP 1 100|TOP 2 100|TOP 3 100|QUIT"},
       STATUS_LOGGED_OUT},
      {"refused", "s3cret", {"-ERR [AUTH] Authentication failed.\r\n"}, {"CAPA", shortAuth, "QUIT"},
       STATUS_LOGIN_FAILED},
      {"an error challenge, cancelled", "s3cret",
       {"+ eyJzdGF0dXMiOiI0MDEifQ==\r\n", "-ERR [AUTH] Authentication failed.\r\n"},
       {"CAPA", shortAuth, "*", "QUIT"}, STATUS_LOGIN_FAILED},
      {"a challenge after the cancel", "s3cret", {"+ \r\n", "+ \r\n"}, {"CAPA", shortAuth, "*", "QUIT"},
       STATUS_LOGIN_FAILED},
      {"a mailbox in use", "s3cret", {"-ERR [IN-USE] Mailbox is locked.\r\n"}, {"CAPA", shortAuth, "QUIT"},
       STATUS_MAILBOX_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::remove("twtrace.log");
    GLBTraceEnabled = 1;
    zMailServer::replaceText(&mMailbox->mpPassword, c.password.c_str());
    zServerModel server;
    server.capabilities = "+OK\r\nSASL PLAIN\r\nPIPELINING\r\n.\r\n";
    server.auth = c.auth;
    EXPECT_EQ(converse(server), c.groups);
    EXPECT_EQ(mMailbox->mStatus, c.status);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.status == STATUS_LOGIN_FAILED);
    std::vector<std::string> commands = sentCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[1], c.password.size() > 200 ? "AUTH PLAIN" : "AUTH PLAIN ****");
    std::string trace = readFile("twtrace.log");
    EXPECT_EQ(trace.find(kPlainResponse), std::string::npos);
    EXPECT_EQ(trace.find(longResponse.substr(0, 40)), std::string::npos);
    EXPECT_EQ(trace.find("s3cret"), std::string::npos);
    TearDown();
  }
  SetUp();
}

namespace {

// Makes the fixture's mailbox an OAuth2 one that holds a token for an hour.
void signInWithToken(zMailServer* mailbox, const std::string& token, uint32_t now) {
  mailbox->mOAuth.mSignIn = SIGN_IN_OAUTH2;
  zMailServer::replaceText(&mailbox->mOAuth.mpRefreshToken, "refresh-1");
  ASSERT_TRUE(mailbox->mAccessToken.keep(token.c_str(), 3600, now));
}

}  // namespace

// An OAuth2 mailbox logs in with its access token: XOAUTH2, listed or not, its response on a
// line of its own after the empty challenge; OAUTHBEARER (RFC 7628) where it alone is
// listed. A refusal, or the error a server sends as a challenge (answered as each
// mechanism asks), ends as "Sign in again" with the token forgotten. The trace never holds
// the token.
TEST_F(Pop3Capabilities, BearerTokenLoginsAndTheirRefusals) {
  const std::string token = "EwBwA8l6BAAU.bob-access-token";
  const std::string xoauth2 = base64Of("user=bob\x01" "auth=Bearer " + token + "\x01\x01");
  const std::string oauthbearer =
      base64Of("n,a=bob,\x01host=mail.example\x01port=110\x01" "auth=Bearer " + token + "\x01\x01");
  const std::string errorChallenge = "+ " + base64Of("{\"status\":\"invalid_token\"}") + "\r\n";
  const std::vector<std::string> twoLineXoauth2 = {"CAPA", "AUTH XOAUTH2", xoauth2};
  const std::vector<std::string> rest = {"STAT", "UIDL", "TOP 1 100", "TOP 2 100", "TOP 3 100", "QUIT"};
  struct Case {
    const char* name;
    std::string capabilities;
    std::vector<std::string> auth;
    std::vector<std::string> groups;
    int status;
  } cases[] = {
      {"XOAUTH2 not listed, as Microsoft's servers", "+OK\r\nUSER\r\nUIDL\r\n.\r\n", {"+ \r\n", "+OK\r\n"},
       join(twoLineXoauth2, rest), STATUS_LOGGED_OUT},
      {"CAPA refused", "-ERR\r\n", {"+ \r\n", "+OK\r\n"}, join(twoLineXoauth2, rest), STATUS_LOGGED_OUT},
      {"XOAUTH2 among others", "+OK\r\nSASL PLAIN OAUTHBEARER XOAUTH2\r\n.\r\n", {"+ \r\n", "+OK\r\n"},
       join(twoLineXoauth2, rest), STATUS_LOGGED_OUT},
      {"OAUTHBEARER alone, with the initial response", "+OK\r\nSASL PLAIN OAUTHBEARER\r\n.\r\n", {"+OK\r\n"},
       join({"CAPA", "AUTH OAUTHBEARER " + oauthbearer}, rest), STATUS_LOGGED_OUT},
      {"refused", "+OK\r\nSASL XOAUTH2\r\n.\r\n", {"+ \r\n", "-ERR [AUTH] Authentication failed.\r\n"},
       join(twoLineXoauth2, {"QUIT"}), STATUS_SIGN_IN_AGAIN},
      {"refused without a response code", "+OK\r\n.\r\n", {"+ \r\n", "-ERR no\r\n"},
       join(twoLineXoauth2, {"QUIT"}), STATUS_SIGN_IN_AGAIN},
      {"XOAUTH2's error challenge, answered with an empty line", "+OK\r\nSASL XOAUTH2\r\n.\r\n",
       {"+ \r\n", errorChallenge, "-ERR [AUTH] Authentication failed.\r\n"}, join(twoLineXoauth2, {"", "QUIT"}),
       STATUS_SIGN_IN_AGAIN},
      {"OAUTHBEARER's error challenge, answered with %x01", "+OK\r\nSASL OAUTHBEARER\r\n.\r\n",
       {errorChallenge, "-ERR [AUTH] Authentication failed.\r\n"},
       {"CAPA", "AUTH OAUTHBEARER " + oauthbearer, "AQ==", "QUIT"}, STATUS_SIGN_IN_AGAIN},
      {"a challenge after the error's answer", "+OK\r\nSASL XOAUTH2\r\n.\r\n",
       {"+ \r\n", errorChallenge, errorChallenge, "+ \r\n"}, join(twoLineXoauth2, {"", "*", "QUIT"}),
       STATUS_SIGN_IN_AGAIN},
      {"a mailbox in use", "+OK\r\nSASL XOAUTH2\r\n.\r\n", {"+ \r\n", "-ERR [IN-USE] locked\r\n"},
       join(twoLineXoauth2, {"QUIT"}), STATUS_MAILBOX_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::remove("twtrace.log");
    GLBTraceEnabled = 1;
    signInWithToken(mMailbox.get(), token, sNow);
    zServerModel server;
    server.capabilities = c.capabilities;
    server.auth = c.auth;
    EXPECT_EQ(converse(server), c.groups);
    EXPECT_EQ(mMailbox->mStatus, c.status);
    if (c.status == STATUS_SIGN_IN_AGAIN) {
      EXPECT_STREQ(mMailbox->getStatusText(), "Sign in again");
    }
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, c.status == STATUS_SIGN_IN_AGAIN);
    EXPECT_EQ(mMailbox->mAccessToken.mpToken == nullptr, c.status == STATUS_SIGN_IN_AGAIN)
        << "a refused token is not sent again";
    EXPECT_TRUE(controllerLog().tokenRequests.empty());
    std::string trace = readFile("twtrace.log");
    EXPECT_NE(trace.find("AUTH "), std::string::npos);
    EXPECT_EQ(trace.find(token), std::string::npos);
    EXPECT_EQ(trace.find(xoauth2.substr(0, 24)), std::string::npos);
    EXPECT_EQ(trace.find(oauthbearer.substr(0, 24)), std::string::npos);
    EXPECT_EQ(trace.find("s3cret"), std::string::npos);
    TearDown();
  }
  SetUp();
}

// OAUTHBEARER's gs2 header names the user as RFC 5801 asks, its "," and "=" escaped, so that
// a user name cannot end the header early; XOAUTH2 takes it as it is.
TEST_F(Pop3Capabilities, BearerMechanismsNameTheUser) {
  struct Case {
    const char* capabilities;
    std::vector<std::string> auth;
    std::vector<std::string> groups;
  } cases[] = {
      {"+OK\r\nSASL OAUTHBEARER\r\n.\r\n",
       {"-ERR [AUTH] no\r\n"},
       {"CAPA",
        "AUTH OAUTHBEARER " +
            base64Of("n,a=bob=2Cx=3Dy,\x01host=mail.example\x01port=110\x01" "auth=Bearer t0k\x01\x01"),
        "QUIT"}},
      {"+OK\r\nSASL XOAUTH2\r\n.\r\n",
       {"+ \r\n", "-ERR [AUTH] no\r\n"},
       {"CAPA", "AUTH XOAUTH2", base64Of("user=bob,x=y\x01" "auth=Bearer t0k\x01\x01"), "QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    SetUp();
    signInWithToken(mMailbox.get(), "t0k", sNow);
    zMailServer::replaceText(&mMailbox->mpUserName, "bob,x=y");
    zServerModel server;
    server.capabilities = c.capabilities;
    server.auth = c.auth;
    EXPECT_EQ(converse(server), c.groups);
    TearDown();
  }
  SetUp();
}

// STLS as the listing has it: a listing without STLS ends the check before the login
// without asking; one with it, or a server that lists nothing, is asked.
TEST_F(Pop3Capabilities, StlsOnlyWhereTheServerMayOfferIt) {
  struct Case {
    const char* name;
    std::string capabilities;
    std::vector<std::string> groups;
  } cases[] = {
      {"listed without STLS", "+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n", {"CAPA", "QUIT"}},
      {"listed with STLS", "+OK\r\nSTLS\r\nUSER\r\n.\r\n", {"CAPA", "STLS", "QUIT"}},
      {"CAPA refused", "-ERR\r\n", {"CAPA", "STLS", "QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mMailbox->mSecurity = SECURITY_STLS;
    zServerModel server;
    server.capabilities = c.capabilities;
    EXPECT_EQ(converse(server), c.groups);
    EXPECT_STREQ(mMailbox->getStatusText(), "Server does not offer STLS");
    EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    TearDown();
  }
  SetUp();
}

// A listing that goes on past its bound, in many lines or in one that never ends, is a
// reply that never comes: the check ends as timed out, with nothing of the login sent.
TEST_F(Pop3Capabilities, ListingThatNeverEndsIsBounded) {
  for (const std::string block : {std::string("X-FILLER 0123456789abcdef\r\n"), std::string(4096, 'x')}) {
    SCOPED_TRACE(block.size());
    SetUp();
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver(kGreeting);
    EXPECT_EQ(socket()->takeSent(), "CAPA\r\n");
    socket()->deliver("+OK\r\n");
    uint32_t delivered = 0;
    while (mMailbox->mStatus != STATUS_TIMED_OUT && delivered <= 4 * MAX_CAPA_BYTES) {
      socket()->deliver(block);
      delivered += static_cast<uint32_t>(block.size());
    }
    EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
    EXPECT_LE(delivered, MAX_CAPA_BYTES + block.size());
    EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
    EXPECT_EQ(session()->mState, POP3_DONE);
    EXPECT_EQ(session()->mReply.capacity(), 0u) << "the listing's memory is freed";
    EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    TearDown();
  }
  SetUp();
}

// A server that names a LOGIN-DELAY refuses a login sooner than it: a check after a login
// waits at least that long, one whose login was refused keeps its retry period.
TEST_F(Pop3Capabilities, LoginDelayPostponesTheNextCheck) {
  struct Case {
    const char* name;
    std::string capabilities;
    std::vector<std::string> auth;
    uint32_t wait;
  } cases[] = {
      {"longer than the interval", "+OK\r\nLOGIN-DELAY 1800\r\nSASL PLAIN\r\n.\r\n", {"+OK\r\n"}, 1800},
      {"shorter than the interval", "+OK\r\nLOGIN-DELAY 300\r\nSASL PLAIN\r\n.\r\n", {"+OK\r\n"}, 900},
      {"none", "+OK\r\nSASL PLAIN\r\n.\r\n", {"+OK\r\n"}, 900},
      {"the login refused", "+OK\r\nLOGIN-DELAY 1800\r\nSASL PLAIN\r\n.\r\n", {"-ERR [AUTH] no\r\n"}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mMailbox->mCheckInterval = 900;
    zServerModel server;
    server.capabilities = c.capabilities;
    server.auth = c.auth;
    converse(server);
    socket()->peerClose();
    EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + c.wait);
    TearDown();
  }
  SetUp();
}

namespace {

// Over real sockets: the program's own connection, send queue and read loop.
class Pop3CapabilitiesOverSockets : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    GLBSocketFactory = createExecSocket;
    zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
  }

  bool runCheck(uint16_t port) {
    mMailbox->mPort = static_cast<int16_t>(port);
    startCheck();
    bool ended = pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000);
    mMailbox->tick(1);
    return ended;
  }
};

}  // namespace

// A server that reads one command at a time and throws away what came with it, as the
// servers a window of TOPs made time out do: it refuses CAPA, and the check must never have
// two commands outstanding. Were it to, the server would close, and the messages be counted
// but never shown.
TEST_F(Pop3CapabilitiesOverSockets, ServerWithoutCapaGetsOneCommandAtATime) {
  std::atomic<int> outstanding(0);
  zScriptedServer server([&](zServerSide& side) {
    zServerModel model;
    model.capabilities = "-ERR\r\n";
    side.send(kGreeting);
    for (;;) {
      std::string line = side.readLine();
      if (line.empty()) return;
      // Whatever arrives before the reply is a second command outstanding.
      std::string early = side.readLine(100);
      if (!early.empty()) {
        ++outstanding;
        return;
      }
      side.send(model.reply(line.substr(0, line.size() - 2)));
      if (line.rfind("QUIT", 0) == 0) return;
    }
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_EQ(outstanding.load(), 0);
  EXPECT_EQ(server.received(),
            "CAPA\r\nUSER bob\r\nPASS s3cret\r\nSTAT\r\nUIDL\r\nTOP 1 100\r\nTOP 2 100\r\nTOP 3 100\r\nQUIT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(mMailbox->mMessages.mCount, 3) << "the first check shows every message";
}

// A server that behaves as Microsoft's: no XOAUTH2 in its listing, the token on a line of its
// own after "AUTH XOAUTH2", and tokens of many kilobytes, which the command buffers and the
// send queue carry whole. Its refusal comes as an error challenge, answered with an empty
// line, then -ERR: "Sign in again". Neither the trace nor the cache holds the token.
TEST_F(Pop3CapabilitiesOverSockets, MicrosoftLikeServerTakesLongTokensOnTheirOwnLine) {
  struct Case {
    const char* name;
    size_t tokenBytes;
    bool accepted;
  } cases[] = {{"a 6 KB token", 6 * 1024, true}, {"a 16 KB token", 16 * 1024, true}, {"refused", 6 * 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::remove("twtrace.log");
    GLBTraceEnabled = 1;
    std::string token;
    for (size_t i = 0; token.size() < c.tokenBytes; ++i) token += static_cast<char>('A' + i % 26);
    signInWithToken(mMailbox.get(), token, sNow);
    std::string authLine, response, afterChallenge;
    zScriptedServer server([&](zServerSide& side) {
      side.send(kGreeting);
      if (side.readLine() != "CAPA\r\n") return;
      side.send("+OK\r\nTOP\r\nUIDL\r\nUSER\r\n.\r\n");
      authLine = side.readLine();
      side.send("+ \r\n");
      response = side.readLine();
      if (!c.accepted) {
        side.send("+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiQmVhcmVyIn0=\r\n");
        afterChallenge = side.readLine();
        side.send("-ERR Authentication failure: unknown user name or bad password.\r\n");
        side.readLine();
        side.send("+OK bye\r\n");
        return;
      }
      side.send("+OK User successfully authenticated.\r\n");
      if (side.readLine() != "STAT\r\n") return;
      side.send("+OK 1 100\r\n");
      if (side.readLine() != "UIDL\r\n") return;
      side.send("+OK\r\n1 AQQAAAE\r\n.\r\n");
      if (side.readLine() != "TOP 1 100\r\n") return;
      side.send("+OK\r\nFrom: Carol\r\nSubject: Quarterly\r\n\r\n.\r\n");
      side.readLine();
      side.send("+OK bye\r\n");
    });
    ASSERT_TRUE(runCheck(server.mPort));
    EXPECT_EQ(authLine, "AUTH XOAUTH2\r\n");
    ASSERT_GT(response.size(), c.tokenBytes);
    EXPECT_EQ(decodedLine(response), "user=bob\x01" "auth=Bearer " + token + "\x01\x01");
    if (c.accepted) {
      EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
      EXPECT_EQ(mMailbox->mNewCount, 1);
      ASSERT_EQ(mMailbox->saveSeenIds(), 1);
      std::string cache = readFile("uidl0001.tw");
      EXPECT_NE(cache.find("AQQAAAE"), std::string::npos);
      EXPECT_EQ(cache.find(token.substr(0, 64)), std::string::npos);
    } else {
      EXPECT_EQ(afterChallenge, "\r\n");
      EXPECT_STREQ(mMailbox->getStatusText(), "Sign in again");
      EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    }
    std::string trace = readFile("twtrace.log");
    EXPECT_NE(trace.find("AUTH XOAUTH2"), std::string::npos);
    EXPECT_EQ(trace.find(token.substr(0, 64)), std::string::npos);
    EXPECT_EQ(trace.find(response.substr(0, 64)), std::string::npos);
    TearDown();
  }
  SetUp();
}

// A SASL response of more than 8 KiB goes through the send queue whole, on one line.
TEST_F(Pop3CapabilitiesOverSockets, SaslResponseOfMoreThan8KiBArrivesWhole) {
  const std::string password(9000, 'k');
  std::string response;
  zScriptedServer server([&](zServerSide& side) {
    side.send(kGreeting);
    if (side.readLine() != "CAPA\r\n") return;
    side.send("+OK\r\nSASL PLAIN\r\n.\r\n");
    if (side.readLine() != "AUTH PLAIN\r\n") return;
    side.send("+ \r\n");
    response = side.readLine();
    side.send("+OK Logged in.\r\n");
    if (side.readLine() != "STAT\r\n") return;
    side.send("+OK 0 0\r\n");
    side.readLine();
    side.send("+OK bye\r\n");
  });
  zMailServer::replaceText(&mMailbox->mpPassword, password.c_str());
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  ASSERT_GT(response.size(), 8192u);
  EXPECT_EQ(decodedLine(response), std::string(1, '\0') + "bob" + '\0' + password);
}
