// Whole checks through the record, the session and the real sockets against a scripted
// POP3 server, for what a real server will not do: splits, bursts, garbage, silence, resets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/pop2_exec.h"
#include "core/pop3_exec.h"
#include "net/socket_factory.h"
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

// A well-behaved POP3 server whose replies go out in pieces of the given size.
struct zPop3Script {
  std::string greeting = "+OK ready\r\n";
  int count = 2;
  size_t piece = 0;  // 0: each reply in one piece
  std::string (*uidlReply)(int count) = [](int count) { return "+OK\r\n" + listingOf(count); };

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
        reply(side, "+OK " + std::to_string(count) + " 1000\r\n");
      } else if (command == "UIDL") {
        reply(side, uidlReply(count));
      } else if (command == "TOP ") {
        reply(side, headerOf(line.substr(4, line.find(' ', 4) - 4)));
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
              "USER bob\r\nPASS s3cret\r\nSTAT\r\nUIDL\r\nTOP 1 100\r\nTOP 2 100\r\nQUIT\r\n");
    EXPECT_EQ(readFile("uidl0001.tw"), listingOf(2));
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
        side.send("+OK\r\n");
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
    for (const char* reply : {"+OK\r\n", "+OK\r\n", "+OK 3 300\r\n"}) {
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
    side.send("-ERR no such user\r\n");
    side.readLine();
    side.reset();
  });
  ASSERT_TRUE(runCheck(server.mPort));
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED) << "the refusal before the reset was read";
  EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
  EXPECT_EQ(server.received(), "USER bob\r\nQUIT\r\n");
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
  // POP2 goes with port 109, which a test cannot listen on: the session is made directly.
  mMailbox->mPort = static_cast<int16_t>(server.mPort);
  mMailbox->mCheckState = CHECK_RUNNING;
  mMailbox->mpSession = new zPOP2Exec(mMailbox.get());
  ASSERT_TRUE(finishCheck());
  EXPECT_EQ(mMailbox->mStatus, STATUS_CLOSED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 900);
  EXPECT_EQ(mMailbox->mMessageCount, 4);
  EXPECT_EQ(mMailbox->mNewCount, 0);
  EXPECT_EQ(server.received(), "HELO bob s3cret\r\nQUIT\r\n");
}
