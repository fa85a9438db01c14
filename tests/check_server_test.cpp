// Whole checks through the record, the session and the real sockets against a scripted
// POP3 server, for what a real server will not do: splits, bursts, garbage, silence, resets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/pop2_exec.h"
#include "core/pop3_exec.h"
#include "net/socket_factory.h"
#include "platform/winapi.h"
#include "tests/support/check_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"

namespace {

std::string listingOf(int count) {
  std::string listing;
  for (int i = 1; i <= count; ++i) listing += std::to_string(i) + " uid-" + std::to_string(i) + "\r\n";
  return listing + ".\r\n";
}

std::string headerOf(const std::string& number) {
  return "+OK\r\nFrom: Sender " + number + "\r\nSubject: Message " + number + "\r\n\r\n.\r\n";
}

// A POP3 server whose replies go out in pieces of the given size; each reply may be
// replaced by a hostile one.
struct zPop3Script {
  std::string greeting = "+OK ready\r\n";
  int count = 2;
  size_t piece = 0;  // 0: each reply in one piece
  std::string (*uidlReply)(int count) = [](int count) { return "+OK\r\n" + listingOf(count); };
  std::string statReply;  // empty: "+OK <count> 1000"
  std::string uidl;       // empty: uidlReply(count)
  std::string top;        // empty: headerOf(number)

  void reply(zServerSide& side, const std::string& text) const {
    if (piece == 0)
      side.send(text);
    else
      side.sendInPieces(text, piece, 1);
  }

  void serve(zServerSide& side) const {
    reply(side, greeting);
    for (;;) {
      std::string line = side.readLine();
      if (line.empty()) return;
      std::string command = line.substr(0, 4);
      if (command == "USER") {
        reply(side, "+OK\r\n");
      } else if (command == "PASS") {
        reply(side, "+OK Logged in.\r\n");
      } else if (command == "STAT") {
        reply(side, !statReply.empty() ? statReply : "+OK " + std::to_string(count) + " 1000\r\n");
      } else if (command == "UIDL") {
        reply(side, !uidl.empty() ? uidl : uidlReply(count));
      } else if (command == "TOP ") {
        reply(side, !top.empty() ? top : headerOf(line.substr(4, line.find(' ', 4) - 4)));
      } else if (command == "QUIT") {
        reply(side, "+OK bye\r\n");
        return;
      } else {
        reply(side, "-ERR\r\n");
      }
    }
  }
};

class CheckAgainstServer : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    GLBSocketFactory = createExecSocket;
    zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
  }

  // Runs one check to its end and gives the record the tick that deletes the session.
  bool runCheck(uint16_t port, int timeoutMs = 20000) {
    mMailbox->mPort = static_cast<int16_t>(port);
    startCheck();
    return finishCheck(timeoutMs);
  }

  bool finishCheck(int timeoutMs = 20000) {
    bool ended = pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, timeoutMs);
    mMailbox->tick(1);
    return ended;
  }

  std::string summaryLine(int index) {
    int32_t length = 0;
    const char* line = mMailbox->getSummaryLine(index, &length);
    return line == nullptr ? "" : std::string(line, length);
  }
};

}  // namespace

TEST_F(CheckAgainstServer, RepliesArrivingInPiecesOfEverySize) {
  for (size_t piece : {size_t(0), size_t(1), size_t(3), size_t(7)}) {
    SCOPED_TRACE(piece);
    SetUp();
    zPop3Script script;
    script.piece = piece;
    zScriptedServer server([&](zServerSide& side) { script.serve(side); });
    ASSERT_TRUE(runCheck(server.mPort));
    EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
    EXPECT_EQ(mMailbox->mNewCount, 2);
    EXPECT_EQ(summaryLine(0), " From: Sender 2");
    EXPECT_EQ(summaryLine(3), " Subject: Message 1");
    EXPECT_EQ(server.received(),
              "CAPA\r\nUSER bob\r\nPASS s3cret\r\nSTAT\r\nUIDL\r\nTOP 1 100\r\nTOP 2 100\r\nQUIT\r\n");
    EXPECT_EQ(readFile("uidl0001.tw"), listingOf(2));
    TearDown();
  }
  SetUp();
}

// Conversations a hostile or broken server holds, each checked twice: the first check
// counts what is new, and the second, identical one adds nothing: no new message, no TOP,
// no notification, the same count.
TEST_F(CheckAgainstServer, HostileConversationsCheckedTwice) {
  struct Case {
    const char* name;
    zPop3Script script;
    int32_t firstNew;
    int32_t messages;
    size_t longestHeader;  // the most header text kept of one message
  };
  auto withListing = [](const std::string& lines) {
    zPop3Script script;
    script.count = 3;
    script.uidl = "+OK\r\n" + lines + ".\r\n";
    return script;
  };
  zPop3Script longGreeting;
  longGreeting.greeting = "+OK " + std::string(6000, 'g') + "\r\n";
  zPop3Script longListingStatus;
  longListingStatus.uidl = "+OK " + std::string(5000, 's') + "\r\n" + listingOf(2).substr(0);
  zPop3Script hugeCount;
  hugeCount.statReply = "+OK 3000000000 0\r\n";
  zPop3Script longHeader;
  longHeader.top = "+OK\r\nFrom: Big\r\nSubject: Huge\r\n" + std::string(100000, 'h') + "\r\n.\r\n";
  const Case cases[] = {
      {"a line without a blank", withListing("1 a\r\n2\r\n3 c\r\n"), 2, 3, 100},
      {"an empty id", withListing("1 a\r\n2 \r\n3 c\r\n"), 2, 3, 100},
      {"two blanks", withListing("1 a\r\n2  b\r\n3 c\r\n"), 3, 3, 100},
      {"an id over 2047 bytes", withListing("1 a\r\n2 " + std::string(3000, 'i') + "\r\n3 c\r\n"), 3, 3, 100},
      {"a NUL byte", withListing(std::string("1 a\r\n2 b\0z\r\n3 c\r\n", 17)), 3, 3, 100},
      {"the tail of an over-long status line", longListingStatus, 2, 2, 100},
      {"a greeting over 4096 bytes", longGreeting, 2, 2, 100},
      {"a STAT count above 2^31", hugeCount, 2, INT32_MAX, 100},
      {"a header over 64,000 bytes", longHeader, 2, 2, MAX_HEADER_BYTES},
  };
  // Each case in a function of its own, so that one that fails stops only itself.
  auto checkTwice = [&](const Case& c) {
    zScriptedServer server([&](zServerSide& side) { c.script.serve(side); });
    ASSERT_TRUE(runCheck(server.mPort));
    EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
    EXPECT_EQ(mMailbox->mNewCount, c.firstNew);
    EXPECT_EQ(mMailbox->mMessageCount, c.messages);
    EXPECT_EQ(mMailbox->mMessages.mCount, c.firstNew) << "every new message is fetched and kept";
    for (int32_t i = 0; i < mMailbox->mMessages.mCount; ++i)
      EXPECT_LE(std::strlen(mMailbox->mMessages.at(i)->mText.mpChars), c.longestHeader);
    mMailbox->acknowledge();
    size_t notified = controllerLog().notified.size();
    size_t before = server.received().size();

    sNow += 1000;
    ASSERT_TRUE(runCheck(server.mPort));
    std::string second = server.received().substr(before);
    EXPECT_EQ(second.find("TOP"), std::string::npos) << second.substr(0, 200);
    EXPECT_NE(second.find("UIDL"), std::string::npos);
    EXPECT_EQ(mMailbox->mNewCount, 0);
    EXPECT_EQ(mMailbox->mMessageCount, c.messages);
    EXPECT_EQ(mMailbox->mMessages.mCount, c.firstNew);
    EXPECT_EQ(controllerLog().notified.size(), notified);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    checkTwice(c);
    TearDown();
  }
  SetUp();
}

TEST_F(CheckAgainstServer, StatusLineWithoutItsLineFeedInTheFirstBlock) {
  zPop3Script script;
  script.uidlReply = [](int count) { return "+OK " + std::to_string(count) + " mess|ages\r\n" + listingOf(count); };
  zScriptedServer server([&](zServerSide& side) {
    // The listing's status line is cut where the bar stands, and the halves sent apart.
    const zPop3Script& cut = script;
    side.send(cut.greeting);
    for (;;) {
      std::string line = side.readLine();
      if (line.empty()) return;
      if (line.rfind("UIDL", 0) == 0) {
        std::string reply = cut.uidlReply(cut.count);
        size_t bar = reply.find('|');
        side.send(reply.substr(0, bar));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        side.send(reply.substr(bar + 1));
      } else if (line.rfind("QUIT", 0) == 0) {
        side.send("+OK\r\n");
        return;
      } else if (line.rfind("TOP", 0) == 0) {
        side.send(headerOf("x"));
      } else if (line.rfind("STAT", 0) == 0) {
        side.send("+OK 2 100\r\n");
      } else {
        side.send(line.rfind("CAPA", 0) == 0 ? "-ERR\r\n" : "+OK\r\n");
      }
    }
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_EQ(mMailbox->mNewCount, 2);
  EXPECT_EQ(readFile("uidl0001.tw"), listingOf(2));
}

TEST_F(CheckAgainstServer, ListingOfTwentyThousandLinesInOneBurst) {
  zPop3Script script;
  script.count = 20000;
  zScriptedServer server([&](zServerSide& side) { script.serve(side); });
  ASSERT_TRUE(runCheck(server.mPort, 60000));
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNewCount, 20000);
  EXPECT_EQ(mMailbox->mMessages.mCount, 1000) << "headers of the first 1000 new messages";
  EXPECT_EQ(readFile("uidl0001.tw"), listingOf(20000));
}

TEST_F(CheckAgainstServer, ConnectionClosedInTheMiddleOfTheListing) {
  writeFile("uidl0001.tw", "1 uid-1\r\n.\r\n");
  mMailbox->loadSeenIds();
  zScriptedServer server([&](zServerSide& side) {
    side.send("+OK ready\r\n");
    for (const char* reply : {"-ERR\r\n", "+OK\r\n", "+OK\r\n", "+OK 3 300\r\n"}) {
      side.readLine();
      side.send(reply);
    }
    side.readLine();
    side.send("+OK\r\n1 uid-1\r\n2 uid-2\r\n3 ui");
    side.close();
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60) << "the retry period";
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(readFile("uidl0001.tw"), "1 uid-1\r\n.\r\n");
}

TEST_F(CheckAgainstServer, GarbageAndNulBytes) {
  zScriptedServer server([&](zServerSide& side) {
    side.send(std::string("\0\xff\x01 garbage \0\r\n", 15));
    side.readLine();
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED) << "a greeting that is not '+' refuses the login";
  EXPECT_EQ(server.received(), "QUIT\r\n");
}

TEST_F(CheckAgainstServer, PeerThatNeverAnswers) {
  zScriptedServer server([&](zServerSide& side) { side.drain(); });
  mMailbox->mPort = static_cast<int16_t>(server.mPort);
  startCheck();
  ASSERT_TRUE(pumpUntil([&] { return mMailbox->mStatus == STATUS_CONNECTED; }));
  pumpFor(100);
  ticks(30);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
  ticks(1);
  EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
  EXPECT_EQ(mMailbox->mServerAddress, 0u);
  mMailbox->tick(1);
  EXPECT_EQ(mMailbox->mpSession, nullptr);
}

// The server resets once the client has read its refusal (the QUIT that answers it has
// arrived): a reset throws away what was not yet read, on Windows as on the stand-in.
TEST_F(CheckAgainstServer, ResetRightAfterARefusal) {
  zScriptedServer server([&](zServerSide& side) {
    side.send("+OK ready\r\n");
    side.readLine();
    side.send("-ERR\r\n");
    side.readLine();
    side.send("-ERR no such user\r\n");
    side.readLine();
    side.reset();
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED) << "the refusal before the reset was read";
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
  EXPECT_EQ(server.received(), "CAPA\r\nUSER bob\r\nQUIT\r\n");
}

TEST_F(CheckAgainstServer, ClosedPort) {
  ASSERT_TRUE(runCheck(testhost::freePort()));
  EXPECT_EQ(mMailbox->mStatus, STATUS_CONNECT_FAILED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
}

// Run by the test command in a network namespace of its own, where no lookup can leave the
// machine; elsewhere it would send a query out, so there it does nothing.
TEST_F(CheckAgainstServer, NameThatDoesNotResolve) {
  if (std::getenv("TARNWELL_ISOLATED_NETWORK") == nullptr) GTEST_SKIP() << "needs a network namespace";
  zMailServer::replaceText(&mMailbox->mpServerName, "no-such-host.invalid");
  ASSERT_TRUE(runCheck(110));
  EXPECT_EQ(mMailbox->mStatus, STATUS_RESOLVE_FAILED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
}

// No POP2 server exists to install: a scripted one answers as RFC 937 describes.
TEST_F(CheckAgainstServer, Pop2CheckOverRealSockets) {
  zScriptedServer server([](zServerSide& side) {
    side.send("+ POP2 test server ready\r\n");
    if (side.readLine().rfind("HELO bob s3cret", 0) != 0) return;
    side.send("#4\r\n");
    if (side.readLine().rfind("QUIT", 0) != 0) return;
    side.send("+ bye\r\n");
  });
  // POP2 is the mailbox's protocol on any port.
  mMailbox->mPort = static_cast<int16_t>(server.mPort);
  mMailbox->setProtocol(&POP2_PROTOCOL);
  startCheck();
  ASSERT_TRUE(finishCheck());
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  EXPECT_EQ(mMailbox->mMessageCount, 4);
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(server.received(), "HELO bob s3cret\r\nQUIT\r\n");
}

// Each check ends with an outcome of its own, told to the record: succeeded once the server
// answered all the check asked (also when the close after QUIT never comes), failed with the
// reason otherwise, a server that closes or falls silent too early among them; never judged
// from the status shown or from the protocol's state.
TEST_F(CheckAgainstServer, EachCheckEndsWithItsOutcome) {
  // A server that sends the replies in turn, each after a line from the client (the first at
  // once), then closes, or keeps the connection until the client closes it.
  auto answering = [](std::vector<std::string> replies, bool stays) {
    return [replies, stays](zServerSide& side) {
      for (size_t i = 0; i < replies.size(); ++i) {
        if (i > 0 && side.readLine().empty()) return;
        side.send(replies[i]);
      }
      if (stays) side.drain();
    };
  };
  // Servers without CAPA: USER and PASS, one command at a time.
  const std::vector<std::string> emptyMailbox = {"+OK\r\n", "-ERR\r\n", "+OK\r\n", "+OK\r\n", "+OK 0 0\r\n",
                                                 "+OK bye\r\n"};
  struct Case {
    const char* name;
    bool pop2;
    std::function<void(zServerSide&)> script;
    bool quitWithoutClose;  // the session's QUIT is answered and the server stays
    int16_t outcome;
    int16_t failure;
    int16_t shown;
  } cases[] = {
      {"POP3 checked", false, answering(emptyMailbox, false), false, SESSION_SUCCEEDED, 0, STATUS_CLOSED},
      {"POP3 greeting, then the close", false, answering({"+OK hi\r\n"}, false), false, SESSION_FAILED,
       STATUS_CLOSED, STATUS_CLOSED},
      {"POP3 refused password", false,
       answering({"+OK\r\n", "-ERR\r\n", "+OK\r\n", "-ERR [AUTH] no\r\n", "+OK bye\r\n"}, false), false, SESSION_FAILED,
       STATUS_LOGIN_FAILED, STATUS_LOGIN_FAILED},
      {"POP3 QUIT answered, no close", false, answering(emptyMailbox, true), true, SESSION_SUCCEEDED, 0,
       STATUS_TIMED_OUT},
      {"POP3 silence after the greeting", false, answering({"+OK\r\n"}, true), false, SESSION_FAILED,
       STATUS_TIMED_OUT, STATUS_TIMED_OUT},
      {"POP2 checked", true, answering({"+ ready\r\n", "#3\r\n", "+ bye\r\n"}, false), false,
       SESSION_SUCCEEDED, 0, STATUS_CLOSED},
      {"POP2 refused", true, answering({"+ ready\r\n", "- no\r\n", "+ bye\r\n"}, false), false,
       SESSION_FAILED, STATUS_LOGIN_FAILED, STATUS_LOGIN_FAILED},
      {"POP2 greeting, then the close", true, answering({"+ ready\r\n"}, false), false, SESSION_FAILED,
       STATUS_CLOSED, STATUS_CLOSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    zScriptedServer server(c.script);
    mMailbox->mPort = static_cast<int16_t>(server.mPort);
    if (c.pop2) mMailbox->setProtocol(&POP2_PROTOCOL);
    startCheck();
    if (c.quitWithoutClose) {
      ASSERT_TRUE(pumpUntil([&] { return mMailbox->mStatus == STATUS_LOGGED_OUT; }));
      ticks(REPLY_TICKS + 1);
    }
    if (c.failure == STATUS_TIMED_OUT) {
      ASSERT_TRUE(pumpUntil([&] { return mMailbox->mStatus == STATUS_CONNECTED && server.received().size() > 0; }));
      ticks(REPLY_TICKS + 1);
    }
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }));
    ASSERT_NE(mMailbox->mpSession, nullptr);
    EXPECT_EQ(mMailbox->mpSession->mOutcome, c.outcome);
    EXPECT_EQ(mMailbox->mpSession->mFailureStatus, c.failure);
    EXPECT_EQ(mMailbox->mStatus, c.shown);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + (c.outcome == SESSION_SUCCEEDED ? 900 : 60));
    mMailbox->tick(1);
    TearDown();
  }
  SetUp();
}

// Mailbox Settings OK while a check is logging in. The check goes on with the account it
// started with, so the password it sends is the one for the user and the server it greeted;
// the server refuses it, and the mailbox, now holding the new account, is neither suspended
// nor left for a retry period: the new account is checked a few seconds later. That check
// refuses the new login and suspends, as an unedited check does.
TEST_F(CheckAgainstServer, EditDuringTheLoginServesTheNextCheck) {
  std::atomic<bool> edited(false);
  auto refusingEveryPassword = [&](zServerSide& side) {
    side.send("+OK ready\r\n");
    if (side.readLine().empty()) return;
    side.send("-ERR\r\n");
    if (side.readLine().empty()) return;
    for (int waited = 0; !edited.load() && waited < 10000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    side.send("+OK\r\n");
    if (side.readLine().empty()) return;
    side.send("-ERR [AUTH] Authentication failed.\r\n");
    side.readLine();
    side.send("+OK bye\r\n");
  };
  zScriptedServer first(refusingEveryPassword);
  zScriptedServer second(refusingEveryPassword);
  struct Case {
    const char* name;
    const char* user;
    const char* server;
    uint16_t port;
    const char* password;
    std::string firstReceives;
    std::string secondReceives;
  } cases[] = {
      {"user and password", "bob", "127.0.0.1", first.mPort, "bobpw",
       "CAPA\r\nUSER ann\r\nPASS annpw\r\nQUIT\r\nCAPA\r\nUSER bob\r\nPASS bobpw\r\nQUIT\r\n", ""},
      {"server and password", "ann", "localhost", second.mPort, "newpw",
       "CAPA\r\nUSER ann\r\nPASS annpw\r\nQUIT\r\n", "CAPA\r\nUSER ann\r\nPASS newpw\r\nQUIT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    edited = false;
    size_t firstBefore = first.received().size();
    size_t secondBefore = second.received().size();
    zMailServer::replaceText(&mMailbox->mpUserName, "ann");
    zMailServer::replaceText(&mMailbox->mpPassword, "annpw");
    mMailbox->mPort = static_cast<int16_t>(first.mPort);
    startCheck();
    ASSERT_TRUE(pumpUntil([&] { return first.received().size() > firstBefore; }));
    // What the dialog does on OK: the texts replaced (the old ones freed), the address forgotten.
    zMailServer::replaceText(&mMailbox->mpUserName, c.user);
    zMailServer::replaceText(&mMailbox->mpServerName, c.server);
    zMailServer::replaceText(&mMailbox->mpPassword, c.password);
    mMailbox->mPort = static_cast<int16_t>(c.port);
    mMailbox->mServerAddress = 0;
    edited = true;
    ASSERT_TRUE(finishCheck());
    EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    EXPECT_NE(mMailbox->mStatus, STATUS_LOGIN_FAILED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + EDITED_RECHECK_SECONDS);
    EXPECT_EQ(mMailbox->mServerAddress, 0u) << "the old server's address is not kept";

    sNow += EDITED_RECHECK_SECONDS + 1;
    mMailbox->tick(1);
    ASSERT_EQ(mMailbox->mCheckState, CHECK_RUNNING) << "the new account is checked when due";
    ASSERT_TRUE(finishCheck());
    EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
    EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED) << "an unedited check's refusal suspends";
    EXPECT_EQ(first.received().substr(firstBefore), c.firstReceives);
    EXPECT_EQ(second.received().substr(secondBefore), c.secondReceives);
    TearDown();
  }
  SetUp();
}

namespace {

// Ticks driven by a real timer of the message loop, as the controller's are: each one
// ticks every record it is given.
class zLoopTicks {
 public:
  explicit zLoopTicks(std::vector<zMailServer*> mailboxes) {
    sMailboxes = std::move(mailboxes);
    sCount = 0;
    mTimer = SetTimer(nullptr, 0, 10, &zLoopTicks::onTimer);
  }
  ~zLoopTicks() {
    KillTimer(nullptr, mTimer);
    sMailboxes.clear();
  }
  static int count() { return sCount; }

 private:
  static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
    ++sCount;
    for (zMailServer* mailbox : sMailboxes) mailbox->tick(1);
  }

  UINT_PTR mTimer;
  static std::vector<zMailServer*> sMailboxes;
  static int sCount;
};

std::vector<zMailServer*> zLoopTicks::sMailboxes;
int zLoopTicks::sCount = 0;

}  // namespace

// A server that keeps sending after "+OK bye" holds the program's one thread no longer
// than one bounded read: ticks keep coming, another mailbox's check runs to its end, and
// the flooded check ends at the limit set with QUIT while the server is still sending.
TEST_F(CheckAgainstServer, FloodAfterQuitKeepsTheLoopRunning) {
  std::atomic<bool> flooding(false);
  std::atomic<bool> stopFlooding(false);
  std::atomic<bool> ranOut(false);
  std::atomic<size_t> flooded(0);
  zScriptedServer flood([&](zServerSide& side) {
    zPop3Script script;
    script.count = 0;
    side.send(script.greeting);
    for (int i = 0; i < 5; ++i) {
      std::string line = side.readLine();
      if (line.rfind("QUIT", 0) == 0) break;
      side.send(line.rfind("STAT", 0) == 0 ? "+OK 0 0\r\n" : line.rfind("CAPA", 0) == 0 ? "-ERR\r\n" : "+OK\r\n");
    }
    side.send("+OK bye\r\n");
    flooding = true;
    // Sends until the test has seen the check end, the client closes or the server stops;
    // the client's reading paces the sends. Bounded by a time far past the test's own
    // wait, never by a byte count: a fast client drains any count before its limit comes.
    std::string block(65536, 'f');
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stopFlooding.load() && !side.stopping() && side.sendAll(block)) {
      flooded += block.size();
      if (std::chrono::steady_clock::now() > deadline) {
        ranOut = true;
        break;
      }
    }
  });
  zPop3Script calm;
  zScriptedServer other([&](zServerSide& side) { calm.serve(side); });

  zMailServer second;
  second.mId = 2;
  zMailServer::replaceText(&second.mpUserName, "ann");
  zMailServer::replaceText(&second.mpServerName, "127.0.0.1");
  zMailServer::replaceText(&second.mpPassword, "pw");
  second.mPort = static_cast<int16_t>(other.mPort);
  mMailbox->mPort = static_cast<int16_t>(flood.mPort);
  startCheck();
  ASSERT_TRUE(pumpUntil([&] { return flooding.load(); }));
  second.mNextCheckTime = sNow - 1;
  second.tick(1);
  {
    zLoopTicks loopTicks({mMailbox.get(), &second});
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState != CHECK_RUNNING; }, 60000));
    EXPECT_FALSE(ranOut.load()) << "the check ended while the server was still sending";
    stopFlooding = true;
    EXPECT_GE(loopTicks.count(), REPLY_TICKS + 1);
    EXPECT_EQ(second.mStatus, STATUS_CLOSED) << "the other mailbox was checked meanwhile";
    EXPECT_EQ(second.mNewCount, 2);
  }
  EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900) << "QUIT had been sent";
  EXPECT_GT(flooded.load(), 0u);
  mMailbox->tick(1);
  second.tick(1);
}

// Silence is not waited for: a server that closes before its greeting, and a connect that
// fails inside its call (the any-address, port 0), end the check at once, without a tick,
// through the normal path: never from inside the call that caused them.
TEST_F(CheckAgainstServer, FailuresThatNeedNoTickToBeSeen) {
  zScriptedServer closing([](zServerSide& side) { side.close(); });
  struct Case {
    const char* name;
    const char* server;
    uint16_t port;
    int16_t status;
  };
  const Case cases[] = {
      {"closed before the greeting", "127.0.0.1", closing.mPort, STATUS_CLOSED},
      {"the any-address", "0.0.0.0", 110, STATUS_CONNECT_FAILED},
      {"port 0", "127.0.0.1", 0, STATUS_CONNECT_FAILED},
  };
  auto check = [&](const Case& c) {
    zMailServer::replaceText(&mMailbox->mpServerName, c.server);
    mMailbox->mPort = static_cast<int16_t>(c.port);
    startCheck();
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mStatus == STATUS_CONNECTING; }));
    EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING) << "not ended inside the connect";
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }));
    EXPECT_EQ(mMailbox->mStatus, c.status);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 60);
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mpSession, nullptr);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    check(c);
    TearDown();
  }
  SetUp();
}
