// POP3 checks through the record and the session over a scripted connection: the exact
// bytes sent, and the status, state, counts and next check after every step.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/pop3_exec.h"
#include "tests/support/check_fixture.h"

namespace {

const int kAny = INT_MIN;
const int kGone = -2;  // the session has been deleted

enum class Do { Start, Resolve, FailLookup, Connect, Refuse, Receive, Ticks, PeerClose, RecordTick };

struct Step {
  Do event;
  std::string bytes;  // what arrives, for Receive
  std::string sent;   // exactly what the session sends in reply
  int status;
  int state;  // protocol state, or kGone
  int checkState;
  int next = kAny;  // mNextCheckTime - now; kAny when not checked
  int count = 1;    // ticks, for Ticks
};

const uint32_t kInterval = 900;
const uint32_t kRetry = 60;

const std::string kGreeting = "+OK Dovecot ready.\r\n";
const std::string kListing = "1 000000016b2a4634\r\n2 000000026b2a4634\r\n.\r\n";
const std::string kTop1 = "+OK\r\nFrom: Ann <ann@example.org>\r\nSubject: Lunch\r\n\r\nbody\r\n.\r\n";
const std::string kTop2 = "+OK\r\nFrom: Bob\r\nSubject: Report\r\n\r\n.\r\n";
// The TOPs go out together after the listing, and the QUIT with them.
const std::string kTopsAndQuit = "TOP 1 100\r\nTOP 2 100\r\nQUIT\r\n";

std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// The steps every conversation begins with, each with what the session answers; each
// prefix is the one before it and one step more.
const Step kStarted = {Do::Start, "", "", 101, POP3_IDLE, CHECK_RUNNING};
const Step kResolved = {Do::Resolve, "", "", 201, POP3_IDLE, CHECK_RUNNING};
const Step kConnected = {Do::Connect, "", "", 202, POP3_GREETING, CHECK_RUNNING};

std::vector<Step> upToResolved() { return {kStarted, kResolved}; }

std::vector<Step> upToConnected() { return then(upToResolved(), {kConnected}); }

std::vector<Step> upToCapaSent() {
  return then(upToConnected(),
              {{Do::Receive, kGreeting, "CAPA\r\n", 202, POP3_CAPA_SENT, CHECK_RUNNING}});
}

std::vector<Step> upToUserSent() {
  return then(upToCapaSent(),
              {{Do::Receive, kCapabilities, "USER bob\r\n", 202, POP3_USER_SENT, CHECK_RUNNING}});
}

std::vector<Step> upToPassSent() {
  return then(upToUserSent(),
              {{Do::Receive, "+OK\r\n", "PASS s3cret\r\n", 202, POP3_PASS_SENT, CHECK_RUNNING}});
}

std::vector<Step> upToLoggedIn() {
  return then(upToPassSent(),
              {{Do::Receive, "+OK Logged in.\r\n", "STAT\r\n", 203, POP3_STAT_SENT, CHECK_RUNNING}});
}

std::vector<Step> upToListing() {
  return then(upToLoggedIn(),
              {{Do::Receive, "+OK 2 320\r\n", "UIDL\r\n", 204, POP3_UIDL_SENT, CHECK_RUNNING}});
}

// The event that ends the check with status, and the record's tick that deletes the session.
std::vector<Step> endedBy(Do event, int status, uint32_t wait) {
  return {{event, "", "", status, POP3_IDLE, CHECK_ENDED, static_cast<int>(wait)},
          {Do::RecordTick, "", "", status, kGone, CHECK_IDLE, static_cast<int>(wait)}};
}

// The end after QUIT: the server answers and closes; the next tick deletes the session.
std::vector<Step> quitAndClose(uint32_t wait) {
  return then({{Do::Receive, "+OK Logging out.\r\n", "", 207, POP3_DONE, CHECK_RUNNING}},
              endedBy(Do::PeerClose, 208, wait));
}

// The end after a failure: QUIT is answered and the server closes, yet the check ends with
// its failure shown and waits the retry period.
std::vector<Step> quitAndCloseAfter(int failure) {
  return then({{Do::Receive, "+OK Logging out.\r\n", "", failure, POP3_DONE, CHECK_RUNNING}},
              endedBy(Do::PeerClose, failure, kRetry));
}

struct Conversation {
  const char* name;
  std::vector<Step> steps;
  int32_t messages;
  int32_t newMessages;
  bool suspended;
  bool addressKept;  // mServerAddress still cached at the end
};

std::vector<Conversation> conversations() {
  return {
      {"successful check with two new messages",
       then(upToListing(),
            then({{Do::Receive, "+OK\r\n" + kListing, kTopsAndQuit, 205, POP3_TOP_SENT, CHECK_RUNNING},
                  {Do::Receive, kTop1, "", 206, POP3_TOP_SENT, CHECK_RUNNING},
                  {Do::Receive, kTop2, "", 206, POP3_DONE, CHECK_RUNNING}},
                 quitAndClose(kInterval))),
       2, 2, false, true},
      {"empty mailbox: no UIDL",
       then(upToLoggedIn(),
            then({{Do::Receive, "+OK 0 0\r\n", "QUIT\r\n", 203, POP3_DONE, CHECK_RUNNING}},
                 quitAndClose(kInterval))),
       0, 0, false, true},
      {"greeting refused",
       then(upToConnected(),
            {{Do::Receive, "-ERR go away\r\n", "QUIT\r\n", 303, POP3_DONE, CHECK_RUNNING},
             {Do::Ticks, "", "", 303, POP3_DONE, CHECK_RUNNING, kAny, 40},
             {Do::Ticks, "", "", 303, POP3_IDLE, CHECK_ENDED, static_cast<int>(kRetry), 1}}),
       0, 0, true, false},
      {"USER refused",
       then(upToUserSent(),
            {{Do::Receive, "-ERR no such user\r\n", "QUIT\r\n", 303, POP3_DONE, CHECK_RUNNING},
             {Do::Receive, "+OK bye\r\n", "", 303, POP3_DONE, CHECK_RUNNING},
             {Do::PeerClose, "", "", 303, POP3_IDLE, CHECK_ENDED, static_cast<int>(kRetry)}}),
       0, 0, true, true},
      {"PASS refused",
       then(upToPassSent(),
            then({{Do::Receive, "-ERR [AUTH] Authentication failed.\r\n", "QUIT\r\n", 303, POP3_DONE,
                   CHECK_RUNNING}},
                 quitAndCloseAfter(303))),
       0, 0, true, false},
      {"PASS refused with lock",
       then(upToPassSent(),
            then({{Do::Receive, "-ERR [IN-USE] Mailbox is locked by another POP3 session.\r\n",
                   "QUIT\r\n", 308, POP3_DONE, CHECK_RUNNING}},
                 quitAndCloseAfter(308))),
       0, 0, false, false},
      {"PASS refused with Lock in another case",
       then(upToPassSent(),
            {{Do::Receive, "-ERR Locked\r\n", "QUIT\r\n", 303, POP3_DONE, CHECK_RUNNING}}),
       0, 0, true, false},
      {"STAT refused",
       then(upToLoggedIn(),
            then({{Do::Receive, "-ERR\r\n", "QUIT\r\n", 307, POP3_DONE, CHECK_RUNNING}},
                 quitAndCloseAfter(307))),
       0, 0, false, true},
      {"UIDL refused",
       then(upToListing(),
            then({{Do::Receive, "-ERR not supported\r\n", "QUIT\r\n", 307, POP3_DONE, CHECK_RUNNING}},
                 quitAndCloseAfter(307))),
       2, 0, false, true},
      {"TOP refused: the later header is not fetched",
       then(upToListing(),
            then({{Do::Receive, "+OK\r\n" + kListing, kTopsAndQuit, 205, POP3_TOP_SENT, CHECK_RUNNING},
                  {Do::Receive, "-ERR no such message\r\n", "", 304, POP3_DONE, CHECK_RUNNING}},
                 quitAndCloseAfter(304))),
       2, 2, false, true},
      {"no greeting within 30 ticks of the lookup",
       then({kStarted,
             {Do::Ticks, "", "", 101, POP3_IDLE, CHECK_RUNNING, kAny, REPLY_TOTAL_TICKS + 100},
             kResolved,
             kConnected,
             {Do::Ticks, "", "", 202, POP3_GREETING, CHECK_RUNNING, kAny, 30}},
            endedBy(Do::Ticks, 306, kRetry)),
       0, 0, false, false},
      {"no reply within 40 ticks of a command",
       then(upToConnected(),
            {{Do::Ticks, "", "", 202, POP3_GREETING, CHECK_RUNNING, kAny, 20},
             {Do::Receive, kGreeting, "CAPA\r\n", 202, POP3_CAPA_SENT, CHECK_RUNNING},
             {Do::Ticks, "", "", 202, POP3_CAPA_SENT, CHECK_RUNNING, kAny, 40},
             {Do::Ticks, "", "", 306, POP3_IDLE, CHECK_ENDED, static_cast<int>(kRetry), 1}}),
       0, 0, false, false},
      {"closed before QUIT",
       then(upToLoggedIn(), endedBy(Do::PeerClose, 208, kRetry)),
       0, 0, false, true},
      {"lookup failed",
       then({kStarted}, endedBy(Do::FailLookup, 301, kRetry)),
       0, 0, false, false},
      {"connection refused",
       then(upToResolved(), endedBy(Do::Refuse, 302, kRetry)),
       0, 0, false, false},
  };
}

class Pop3Check : public zCheckFixture {
 protected:
  void run(const Conversation& conversation, size_t blockSize) {
    mMailbox->mCheckInterval = kInterval;
    for (size_t i = 0; i < conversation.steps.size(); ++i) {
      const Step& step = conversation.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      zScriptedSocket* connection = socket();
      switch (step.event) {
        case Do::Start: startCheck(); break;
        case Do::Resolve: connection->resolve(kLoopbackAddress); break;
        case Do::FailLookup: connection->failLookup(); break;
        case Do::Connect: connection->connect(true); break;
        case Do::Refuse: connection->connect(false); break;
        case Do::Receive: connection->deliver(step.bytes, blockSize); break;
        case Do::Ticks: ticks(step.count); break;
        case Do::PeerClose: connection->peerClose(); break;
        case Do::RecordTick: mMailbox->tick(1); break;
      }
      // Nothing is sent in a step that destroys the connection.
      std::string sent = socket() != nullptr ? socket()->takeSent() : "";
      EXPECT_EQ(sent, step.sent);
      EXPECT_EQ(mMailbox->mStatus, step.status);
      EXPECT_EQ(mMailbox->mCheckState, step.checkState);
      if (step.state == kGone) {
        EXPECT_EQ(mMailbox->mpSession, nullptr);
      } else {
        ASSERT_NE(mMailbox->mpSession, nullptr);
        EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, step.state);
      }
      if (step.next != kAny) {
        EXPECT_EQ(mMailbox->mNextCheckTime, sNow + static_cast<uint32_t>(step.next));
      }
    }
    EXPECT_EQ(mMailbox->mMessageCount, conversation.messages);
    EXPECT_EQ(mMailbox->mNewCount, conversation.newMessages);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, conversation.suspended);
    EXPECT_EQ(mMailbox->mServerAddress != 0, conversation.addressKept);
  }
};

// One record of the trace log.
std::string traced(const char* direction, const std::string& bytes) {
  char count[16];
  std::snprintf(count, sizeof count, "%3d", static_cast<int>(bytes.size()));
  return count + std::string(direction) + bytes;
}

// Brings a check through the login to the listing: the session has sent UIDL.
void logInAndAskForTheListing(zScriptedSocket* connection, const char* stat = "+OK 2 320\r\n") {
  connection->resolve(kLoopbackAddress);
  connection->connect(true);
  for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n"}) connection->deliver(reply);
  connection->deliver(stat);
  connection->takeSent();
}

// A piece of a listing that never ends: 4096 bytes, one line too long to be an entry.
const std::string kEndlessListingBlock = "\r\n" + std::string(4094, 'x');

// Answers UIDL with a listing that goes on past the listing bound, until the session gives
// it up.
void deliverListingPastItsBound(zScriptedSocket* connection, const zMailServer* mailbox) {
  connection->deliver("+OK\r\n");
  for (uint32_t sent = 0; sent <= MAX_LISTING_BYTES && mailbox->mStatus != STATUS_UIDL_FAILED; sent += 4096)
    connection->deliver(kEndlessListingBlock);
}

}  // namespace

TEST_F(Pop3Check, ConversationsStepByStep) {
  for (const Conversation& conversation : conversations()) {
    SCOPED_TRACE(conversation.name);
    SetUp();
    run(conversation, 4096);
    TearDown();
  }
  SetUp();
}

// TCP may split a reply anywhere: the same conversations delivered one byte at a time end
// exactly as before.
TEST_F(Pop3Check, RepliesSplitAtEveryByte) {
  for (const Conversation& conversation : conversations()) {
    SCOPED_TRACE(conversation.name);
    SetUp();
    run(conversation, 1);
    TearDown();
  }
  SetUp();
}

TEST_F(Pop3Check, SuccessfulCheckKeepsHeadersSummariesAndCache) {
  run(conversations()[0], 4096);
  EXPECT_EQ(readFile("uidl0001.tw"), kListing);
  ASSERT_EQ(mMailbox->mMessages.mCount, 2);
  EXPECT_STREQ(mMailbox->mMessages.at(0)->mText.mpChars,
               "From: Ann <ann@example.org>\r\nSubject: Lunch\r\n\r\nbody\r\n");
  std::vector<std::string> lines;
  int32_t length = 0;
  for (int32_t i = 0; const char* line = mMailbox->getSummaryLine(i, &length); ++i)
    if (length > 0) lines.emplace_back(line, static_cast<size_t>(length));
  EXPECT_EQ(lines, (std::vector<std::string>{" From: Bob", " Subject: Report",
                                             " From: Ann <ann@example.org>", " Subject: Lunch"}));
  EXPECT_EQ(scriptedNetwork().alive, 0);

  // The next check finds nothing new and fetches nothing, but the unacknowledged mail is
  // announced again.
  sNow += 1000;
  startCheck();
  EXPECT_EQ(socket()->mHost, "127.0.0.1") << "the cached address needs no lookup";
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  socket()->deliver(kGreeting);
  socket()->deliver(kCapabilities);
  socket()->deliver("+OK\r\n");
  socket()->deliver("+OK\r\n");
  socket()->deliver("+OK 2 320\r\n");
  socket()->takeSent();
  socket()->deliver("+OK\r\n" + kListing);
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(mMailbox->mNewCount, 2);
  socket()->peerClose();
  mMailbox->tick(1);
  EXPECT_EQ(controllerLog().notified.size(), 2u);
}

TEST_F(Pop3Check, ListingInThreeBlocksCompletesOnlyAtItsEnd) {
  startCheck();
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n", "+OK 3 920\r\n"}) socket()->deliver(reply);
  EXPECT_EQ(mMailbox->mMessageCount, 3);
  socket()->takeSent();
  for (const char* block : {"+OK 3 messages\r\n1 a\r\n2 ", "b\r\n3 c\r\n.", "\r"}) {
    socket()->deliver(block);
    EXPECT_EQ(socket()->takeSent(), "");
    EXPECT_EQ(mMailbox->mStatus, STATUS_GOT_MESSAGE_INFO);
    EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, POP3_UIDL_MORE);
  }
  socket()->deliver("\n");
  EXPECT_EQ(socket()->takeSent(), "TOP 1 100\r\nTOP 2 100\r\nTOP 3 100\r\nQUIT\r\n");
  EXPECT_EQ(mMailbox->mNewCount, 3);
  EXPECT_EQ(readFile("uidl0001.tw"), "1 a\r\n2 b\r\n3 c\r\n.\r\n");
}

TEST_F(Pop3Check, LargeListingsCompleteAndOversizedOnesFailCleanly) {
  std::string listing;
  for (int i = 1; i <= 20000; ++i) listing += std::to_string(i) + " 0000" + std::to_string(100000 + i) + "6b2a4634\r\n";
  listing += ".\r\n";
  startCheck();
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  for (const char* reply : {"+OK\r\n", kCapabilities, "+OK\r\n", "+OK\r\n", "+OK 20000 9999999\r\n"}) socket()->deliver(reply);
  socket()->takeSent();
  socket()->deliver("+OK\r\n" + listing, 4096);
  // The most TOPs a check queues, and the QUIT, in one send.
  std::string tops;
  for (int i = 1; i <= MAX_TOPS; ++i) tops += "TOP " + std::to_string(i) + " 100\r\n";
  int sends = socket()->mSends;
  EXPECT_EQ(socket()->takeSent(), tops + "QUIT\r\n");
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(mMailbox->mNewCount, 20000);
  EXPECT_EQ(dynamic_cast<zPOP3Exec*>(mMailbox->mpSession)->mTopCount, 1000);
  EXPECT_EQ(readFile("uidl0001.tw"), listing);

  // A listing that passes the reply bound ends like a refused one; the old cache stays.
  SetUp();
  writeFile("uidl0001.tw", "1 old\r\n.\r\n");
  mMailbox->loadSeenIds();
  startCheck();
  logInAndAskForTheListing(socket(), "+OK 9 9\r\n");
  deliverListingPastItsBound(socket(), mMailbox.get());
  EXPECT_EQ(mMailbox->mStatus, STATUS_UIDL_FAILED);
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mState, POP3_DONE);
  EXPECT_EQ(readFile("uidl0001.tw"), "1 old\r\n.\r\n");
  EXPECT_EQ(mMailbox->mNewCount, 0);
}

// Mailbox Settings OK while the check looks the old name up: the dialog forgets the cached
// address, and the answer for the old name must not be stored over it. Whatever field of the
// account was edited, the running check goes on with the account it started with and none of
// its results (address, status, counts) reach the record, which is checked again soon; OK
// without a change leaves the check's results to the record.
TEST_F(Pop3Check, EditedAccountTakesNoResultsOfTheRunningCheck) {
  const std::string pin(64, 'a');
  struct Case {
    const char* name;
    std::function<void(zMailServer&)> edit;
    bool edited;
  } cases[] = {
      {"nothing changed", [](zMailServer& m) { zMailServer::replaceText(&m.mpServerName, "mail.example"); }, false},
      {"server", [](zMailServer& m) { zMailServer::replaceText(&m.mpServerName, "new.example"); }, true},
      {"user", [](zMailServer& m) { zMailServer::replaceText(&m.mpUserName, "ann"); }, true},
      {"password", [](zMailServer& m) { zMailServer::replaceText(&m.mpPassword, "annpw"); }, true},
      {"port", [](zMailServer& m) { m.mPort = 995; }, true},
      {"security", [](zMailServer& m) { m.mSecurity = SECURITY_STLS; }, true},
      {"pin", [&](zMailServer& m) { std::memcpy(m.mPin, pin.c_str(), pin.size() + 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mMailbox->mCheckInterval = kInterval;
    startCheck();
    c.edit(*mMailbox);
    mMailbox->mServerAddress = 0;
    zScriptedSocket* connection = socket();
    connection->resolve(kLoopbackAddress);
    EXPECT_EQ(connection->mHost, "mail.example");
    EXPECT_EQ(mMailbox->mServerAddress, c.edited ? 0u : kLoopbackAddress);
    EXPECT_EQ(mMailbox->mStatus, c.edited ? STATUS_FINDING_SERVER : STATUS_CONNECTING);
    connection->connect(true);
    connection->deliver(kGreeting);
    connection->deliver(kCapabilities);
    EXPECT_EQ(connection->takeSent(), "CAPA\r\nUSER bob\r\n");
    connection->deliver("+OK\r\n");
    EXPECT_EQ(connection->takeSent(), "PASS s3cret\r\n");
    connection->deliver("+OK Logged in.\r\n");
    EXPECT_EQ(connection->takeSent(), "STAT\r\n");
    connection->deliver("+OK 2 320\r\n");
    EXPECT_EQ(connection->takeSent(), c.edited ? "QUIT\r\n" : "UIDL\r\n");
    EXPECT_EQ(mMailbox->mMessageCount, c.edited ? 0 : 2);
    if (c.edited) {
      connection->deliver("+OK bye\r\n");
      connection->peerClose();
      EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
      EXPECT_EQ(mMailbox->mStatus, STATUS_FINDING_SERVER) << "nothing of the old check is shown";
      EXPECT_EQ(mMailbox->mNextCheckTime, sNow + EDITED_RECHECK_SECONDS);
    }
    TearDown();
  }
  SetUp();
}

// A refused certificate suspends the mailbox and forgets its address; after an edit during
// the check it does neither (the new settings have not been refused) and the new settings
// are checked a few seconds later. The connection reports the refusal as a close with its
// failure set, before anything was sent.
TEST_F(Pop3Check, RefusedCertificateSuspendsOnlyTheAccountItWasRefusedFor) {
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "not edited");
    SetUp();
    mMailbox->mCheckInterval = kInterval;
    startCheck();
    zScriptedSocket* connection = socket();
    connection->resolve(kLoopbackAddress);
    EXPECT_EQ(mMailbox->mServerAddress, kLoopbackAddress);
    if (edited) zMailServer::replaceText(&mMailbox->mpServerName, "other.example");
    connection->mTlsFailure = TLS_ERR_UNTRUSTED;
    connection->peerClose();
    EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, !edited);
    EXPECT_EQ(mMailbox->mStatus, edited ? STATUS_CONNECTING : STATUS_CERT_UNTRUSTED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + (edited ? EDITED_RECHECK_SECONDS : kRetry));
    if (!edited) EXPECT_EQ(mMailbox->mServerAddress, 0u);
    TearDown();
  }
  SetUp();
}

TEST_F(Pop3Check, ASessionWithoutAWorkingConnectionEndsAsAFailedLookup) {
  struct Case {
    const char* name;
    bool factory;
    int32_t startError;
    int32_t resolveResult;
    const char* server;
  };
  const Case cases[] = {
      {"no connection can be made", false, 0, 1, "mail.example"},
      {"the socket failed to start", true, SOCK_ERR_STARTUP, 1, "mail.example"},
      {"the lookup cannot be started", true, 0, 0, "mail.example"},
      {"no server name", true, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    scriptedNetwork().startError = c.startError;
    scriptedNetwork().resolveResult = c.resolveResult;
    if (!c.factory) GLBSocketFactory = nullptr;
    zMailServer::replaceText(&mMailbox->mpServerName, c.server);
    startCheck();
    EXPECT_EQ(mMailbox->mStatus, STATUS_RESOLVE_FAILED);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + kRetry);
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mpSession, nullptr);
    EXPECT_EQ(scriptedNetwork().alive, 0);
    TearDown();
  }
  SetUp();

  // A numeric address is not looked up, yet its result still arrives as an event.
  zMailServer::replaceText(&mMailbox->mpServerName, "10.0.0.1");
  startCheck();
  EXPECT_EQ(mMailbox->mStatus, STATUS_FINDING_SERVER);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
  EXPECT_EQ(socket()->mHost, "10.0.0.1");
  EXPECT_EQ(socket()->mRequestedPort, 110);
}

TEST_F(Pop3Check, StatusLinesWithoutTheirEndWait) {
  startCheck();
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  socket()->deliver("+");
  EXPECT_EQ(socket()->takeSent(), "");
  socket()->deliver("OK ready\r\n");
  EXPECT_EQ(socket()->takeSent(), "CAPA\r\n");
  socket()->deliver(kCapabilities);
  EXPECT_EQ(socket()->takeSent(), "USER bob\r\n");
  socket()->deliver("+O");
  EXPECT_EQ(socket()->takeSent(), "");
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  socket()->deliver("K\r\n");
  EXPECT_EQ(socket()->takeSent(), "PASS s3cret\r\n");
  // A line longer than the part kept is read to its end and judged by its start.
  socket()->deliver("+OK " + std::string(3 * MAX_STATUS_LINE, 'x'));
  EXPECT_EQ(socket()->takeSent(), "");
  socket()->deliver("xx\r\n");
  EXPECT_EQ(socket()->takeSent(), "STAT\r\n");
  // One that does not end within its bound is a reply that never came: not a refusal.
  socket()->deliver(std::string(MAX_STATUS_LINE_BYTES, '-'));
  EXPECT_EQ(socket()->takeSent(), "");
  socket()->deliver("-");
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
}

TEST_F(Pop3Check, GarbageAndNulBytesAreHandledWithinTheirBounds) {
  startCheck();
  socket()->resolve(kLoopbackAddress);
  socket()->connect(true);
  std::string greeting("+OK \0\0\xff\r\n", 9);
  socket()->deliver(greeting);
  socket()->deliver(kCapabilities);
  EXPECT_EQ(socket()->takeSent(), "CAPA\r\nUSER bob\r\n");
  socket()->deliver(std::string("+OK\0lock\r\n", 10));
  socket()->deliver(std::string("+OK\r\n", 5));
  socket()->deliver(std::string("+OK\r\n\0\0\0", 8));
  EXPECT_EQ(mMailbox->mMessageCount, 0);
  EXPECT_EQ(socket()->takeSent(), "PASS s3cret\r\nSTAT\r\nQUIT\r\n");
}

// The count a STAT reply gives, whatever its shape: padded, it is its value; a negative one
// (no mailbox holds fewer than none) is none, so no "-5" or 4294967291 messages are shown,
// and the check ends as for an empty mailbox.
TEST_F(Pop3Check, StatCountIsWhatTheMailboxCanHold) {
  struct Case {
    std::string count;
    int32_t shown;
    const char* next;
  };
  const Case cases[] = {{std::string(40, '0') + "2 320", 2, "UIDL\r\n"},
                        {"-5 320", 0, "QUIT\r\n"},
                        {"-2147483648 0", 0, "QUIT\r\n"}};
  for (const auto& [count, shown, next] : cases) {
    SCOPED_TRACE(count);
    SetUp();
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    for (const std::string& reply :
         {kGreeting, std::string(kCapabilities), std::string("+OK\r\n"), std::string("+OK\r\n")})
      socket()->deliver(reply);
    EXPECT_EQ(socket()->takeSent(), "CAPA\r\nUSER bob\r\nPASS s3cret\r\nSTAT\r\n");
    socket()->deliver("+OK " + count + "\r\n");
    EXPECT_EQ(mMailbox->mMessageCount, shown);
    EXPECT_EQ(socket()->takeSent(), next);
    TearDown();
  }
  SetUp();
}

TEST_F(Pop3Check, TraceHoldsEveryRecordAndNeverThePassword) {
  GLBTraceEnabled = 1;
  run(conversations()[0], 4096);
  EXPECT_EQ(GLBTraceEnabled, 1);
  std::string expected = " 20<<" + kGreeting + "  6>>CAPA\r\n" + traced("<<", kCapabilities) +
                         " 10>>USER bob\r\n" + "  5<<+OK\r\n" +
                         " 25>>CERI knq..kg'd o jqfogu\r\n" + " 16<<+OK Logged in.\r\n" +
                         "  6>>STAT\r\n" + " 11<<+OK 2 320\r\n" + "  6>>UIDL\r\n" +
                         traced("<<", "+OK\r\n" + kListing) + " 11>>TOP 1 100\r\n" +
                         " 11>>TOP 2 100\r\n" + "  6>>QUIT\r\n" + traced("<<", kTop1) +
                         traced("<<", kTop2) + " 18<<+OK Logging out.\r\n";
  std::string trace = readFile("twtrace.log");
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(trace.find("s3cret"), std::string::npos);
}

// The limit counts silence: a listing that keeps arriving, however slowly, is read to its
// end; one that arrives for longer than the bound of a reply in all is timed out.
TEST_F(Pop3Check, TimeLimitsCountSilenceWithinABoundPerReply) {
  startCheck();
  logInAndAskForTheListing(socket());
  // Three pieces, each after REPLY_TICKS - 1 ticks of silence: 117 ticks in all.
  std::string listing = "+OK\r\n" + kListing;
  for (size_t at = 0; at < listing.size(); at += 20) {
    ticks(REPLY_TICKS - 1);
    ASSERT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
    socket()->deliver(listing.substr(at, 20));
  }
  EXPECT_EQ(mMailbox->mStatus, STATUS_GOT_UIDL);
  EXPECT_EQ(socket()->takeSent(), kTopsAndQuit);
  EXPECT_EQ(mMailbox->mNewCount, 2);

  // A header trickling in a byte before every limit is cut off at the bound of a reply.
  int elapsed = 0;
  while (mMailbox->mCheckState == CHECK_RUNNING && elapsed <= 2 * REPLY_TOTAL_TICKS) {
    if (elapsed % (REPLY_TICKS - 1) == 0) socket()->deliver("x");
    ticks(1);
    ++elapsed;
  }
  EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
  EXPECT_EQ(elapsed, REPLY_TOTAL_TICKS + 1);
  EXPECT_EQ(mMailbox->mStatus, STATUS_TIMED_OUT);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + kRetry);
}

// After QUIT nothing that arrives keeps the session alive, and a failure found by the check
// is what the check ends with: its status, the retry period, and the cache as it was.
TEST_F(Pop3Check, AfterQuitTheCheckEndsWithinItsLimitAndKeepsItsFailure) {
  writeFile("uidl0001.tw", "1 old\r\n.\r\n");
  mMailbox->loadSeenIds();
  startCheck();
  logInAndAskForTheListing(socket(), "+OK 9 9\r\n");
  deliverListingPastItsBound(socket(), mMailbox.get());
  EXPECT_EQ(mMailbox->mStatus, STATUS_UIDL_FAILED);
  EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
  EXPECT_EQ(static_cast<zPOP3Exec*>(mMailbox->mpSession)->mReply.capacity(), 0u) << "the failed listing's memory is freed";
  // The rest of the listing keeps coming, with the QUIT reply somewhere in it.
  int ticksAfterQuit = 0;
  while (mMailbox->mCheckState == CHECK_RUNNING && ticksAfterQuit <= 10 * REPLY_TICKS) {
    socket()->deliver(kEndlessListingBlock + "\r\n+OK bye\r\n");
    ticks(1);
    ++ticksAfterQuit;
  }
  EXPECT_EQ(ticksAfterQuit, REPLY_TICKS + 1);
  EXPECT_EQ(mMailbox->mStatus, STATUS_UIDL_FAILED);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + kRetry);
  EXPECT_EQ(readFile("uidl0001.tw"), "1 old\r\n.\r\n");
  EXPECT_EQ(mMailbox->mNewCount, 0);
}

// A user name or password holding a line end would reach the server as a second command:
// the check ends as a refused login, and the argument is never sent.
TEST_F(Pop3Check, ArgumentsWithLineEndsAreNeverSent) {
  struct Case {
    const char* user;
    const char* password;
    const char* sent;
  };
  const Case cases[] = {
      {"bob\r\nDELE 1", "s3cret", "QUIT\r\n"},
      {"bob\nDELE 1", "s3cret", "QUIT\r\n"},
      {"bob", "pw\rDELE 1", "USER bob\r\nQUIT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    SetUp();
    zMailServer::replaceText(&mMailbox->mpUserName, c.user);
    zMailServer::replaceText(&mMailbox->mpPassword, c.password);
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver(kGreeting);
    socket()->deliver(kCapabilities);
    if (std::string(c.user) == "bob") socket()->deliver("+OK\r\n");
    EXPECT_EQ(socket()->takeSent(), "CAPA\r\n" + std::string(c.sent));
    EXPECT_EQ(mMailbox->mStatus, STATUS_LOGIN_FAILED);
    EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    TearDown();
  }
  SetUp();
}

// What a refused USER or PASS says with its response code (RFC 2449, RFC 3206): a mailbox
// in use, a login too soon or a passing fault of the server is tried again after the retry
// period and never suspends the mailbox; a refused authentication or a lasting fault is a
// refused login that suspends it. Without a code, only a refused password that speaks of a
// lock is a busy mailbox.
TEST_F(Pop3Check, RefusedLoginsByTheirResponseCodes) {
  struct Case {
    bool atPassword;  // the refusal answers PASS, else USER
    const char* reply;
    int status;
  };
  const Case cases[] = {
      {false, "-ERR [IN-USE] Mailbox in use\r\n", STATUS_MAILBOX_BUSY},
      {false, "-ERR [LOGIN-DELAY] Wait 15 minutes between logins\r\n", STATUS_MAILBOX_BUSY},
      {false, "-ERR [SYS/TEMP] Try again later\r\n", STATUS_MAILBOX_BUSY},
      {false, "-ERR [AUTH] No such user\r\n", STATUS_LOGIN_FAILED},
      {false, "-ERR [SYS/PERM] Account disabled\r\n", STATUS_LOGIN_FAILED},
      {false, "-ERR no such user\r\n", STATUS_LOGIN_FAILED},
      {false, "-ERR mailbox locked\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [IN-USE] Mailbox is locked by another POP3 session.\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [LOGIN-DELAY] Logged in too recently\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [SYS/TEMP] Backend unavailable\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [sys/temp] Letter case aside\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [SYS/TEMP/QUOTA] Detail after the code\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [AUTH] Authentication failed.\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [AUTH] Account locked\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [SYS/PERM] Mailbox locked by the administrator\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR mailbox is locked\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR invalid password\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [XYZ] Mailbox locked\r\n", STATUS_MAILBOX_BUSY},
      {true, "-ERR [XYZ] Bad password\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [SYS] Neither temporary nor permanent\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [IN-USEFUL] Not the code\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR [IN-USE\r\n", STATUS_LOGIN_FAILED},
      {true, "-ERR IN-USE outside brackets\r\n", STATUS_LOGIN_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    SetUp();
    mMailbox->mCheckInterval = kInterval;
    startCheck();
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver(kGreeting);
    socket()->deliver(kCapabilities);
    if (c.atPassword) socket()->deliver("+OK\r\n");
    ASSERT_EQ(socket()->takeSent(), c.atPassword ? "CAPA\r\nUSER bob\r\nPASS s3cret\r\n" : "CAPA\r\nUSER bob\r\n");
    socket()->deliver(c.reply);
    EXPECT_EQ(socket()->takeSent(), "QUIT\r\n");
    socket()->deliver("+OK Logging out.\r\n");
    socket()->peerClose();
    mMailbox->tick(1);
    EXPECT_EQ(mMailbox->mStatus, c.status);
    EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);
    EXPECT_EQ(mMailbox->mNextCheckTime, sNow + kRetry);
    bool busy = c.status == STATUS_MAILBOX_BUSY;
    EXPECT_EQ((mMailbox->mFlags & MAILBOX_SUSPENDED) != 0, !busy);
    EXPECT_STREQ(mMailbox->getStatusText(), busy ? "Mailbox probably busy" : "Password or User incorrect");
    // A busy mailbox is checked again once the retry period has passed.
    if (busy) {
      sNow += kRetry + 1;
      mMailbox->tick(1);
      EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
    }
    TearDown();
  }
  SetUp();
}

// A server that sends without end fills the trace to its bound, then the log moves to
// twtrace.old and begins again: the disk holds at most two logs of the bound.
TEST_F(Pop3Check, TheTraceIsBoundedAndKeepsTheOlderLog) {
  GLBTraceEnabled = 1;
  startCheck();
  logInAndAskForTheListing(socket());
  deliverListingPastItsBound(socket(), mMailbox.get());
  EXPECT_EQ(mMailbox->mStatus, STATUS_UIDL_FAILED);
  const std::string log = readFile("twtrace.log"), older = readFile("twtrace.old");
  // A log is let go only when a block finds it full, so it passes the bound by a block at most.
  const size_t block = 4096 + 8;
  EXPECT_LE(log.size(), TRACE_LOG_MAX_BYTES + block);
  EXPECT_GE(older.size(), TRACE_LOG_MAX_BYTES);
  EXPECT_LE(older.size(), TRACE_LOG_MAX_BYTES + block);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_NE(log.find("<<" + kEndlessListingBlock), std::string::npos) << "the newest blocks are in the log";
}
