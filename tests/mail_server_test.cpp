// The mailbox record: status texts, settings, the check cycle, the mailbox-line fields, the
// certificate pin as typed and the account as shown and named.
#include <gtest/gtest.h>

#include <string>

#include "core/pop2_exec.h"
#include "core/pop3_exec.h"
#include "tests/support/check_fixture.h"

using MailServer = zCheckFixture;

TEST_F(MailServer, NewRecordHasItsDefaults) {
  zMailServer record;
  EXPECT_STREQ(record.mpSoundFile, "chimes.wav");
  EXPECT_EQ(record.mPort, 110);
  EXPECT_EQ(record.mCheckInterval, 900);
  EXPECT_EQ(record.mFlags, MAILBOX_POP3);
  EXPECT_EQ(record.mNextCheckTime, 0u);
  EXPECT_EQ(record.mCheckState, CHECK_IDLE);
  EXPECT_EQ(record.mStatus, STATUS_IDLE);
  EXPECT_STREQ(record.getStatusText(), "Idle");
  EXPECT_EQ(record.mMessages.mCapacity, 10);
  EXPECT_STREQ(record.mpSeenIds->mpData, "");
}

TEST_F(MailServer, StatusTextsAsShown) {
  struct Case {
    int16_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Idle"},
      {99, "Idle"},
      {100, "None"},
      {101, "Finding server"},
      {102, "Idle"},
      {200, "None"},
      {201, "Connecting to server"},
      {202, "Connected to server"},
      {203, "Logged in to mailbox"},
      {204, "Retreived message information"},
      {205, "Retreived UIDL information"},
      {206, "Retreived Header information"},
      {207, "Logged out of mailbox successfully"},
      {208, "Connection Closed"},
      {209, "Retrieved the folder's UIDs"},
      {210, "Waiting for new mail"},
      {211, "Idle"},
      {300, "None"},
      {301, "Failed to resolve server address"},
      {302, "Failed to connect to server"},
      {303, "Password or User incorrect"},
      {304, "Failed to retreived message information (TOP)"},
      {305, "Failed to log out of mailbox successfully"},
      {306, "Request timed out."},
      {307, "Failed to retreived message information (UIDL)"},
      {308, "Mailbox probably busy"},
      {309, "Certificate not trusted"},
      {310, "Certificate name mismatch"},
      {311, "Certificate expired"},
      {312, "TLS handshake failed"},
      {313, "Server does not offer STLS"},
      {314, "Seen-message cache is not a regular file"},
      {315, "Certificate does not match the pinned one"},
      {316, "Password must be entered again"},
      {317, "Sign in again"},
      {318, "Failed to open the folder (EXAMINE)"},
      {319, "Failed to list the folder's messages (UID SEARCH)"},
      {320, "Failed to retrieve new messages (UID FETCH)"},
      {321, "Idle"},
      {400, "Idle"},
      {-1, "Idle"},
  };
  for (const Case& c : cases) {
    mMailbox->mStatus = c.code;
    EXPECT_STREQ(mMailbox->getStatusText(), c.text) << c.code;
  }
}

TEST_F(MailServer, RefusedLoginSuspendsAndEveryStatusRepaints) {
  mMailbox->setStatus(STATUS_CONNECTED);
  EXPECT_EQ(controllerLog().serverChanged, 1);
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  mMailbox->setStatus(STATUS_LOGIN_FAILED);
  EXPECT_TRUE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_STREQ(mMailbox->getStatusText(), "Password or User incorrect");
  EXPECT_EQ(controllerLog().serverChanged, 3);  // the suspension and the status
  mMailbox->setSuspended(0);
  EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
  EXPECT_EQ(mMailbox->mFlags, MAILBOX_POP3);
}

TEST_F(MailServer, IntervalChangeMovesTheDueTime) {
  mMailbox->mNextCheckTime = sNow + 900;
  mMailbox->setCheckInterval(600);
  EXPECT_EQ(mMailbox->mNextCheckTime, sNow + 600);
  EXPECT_EQ(mMailbox->mCheckInterval, 600);

  // A mailbox never checked has the due time 0: a shorter interval leaves it due at once
  // instead of wrapping it to the far future.
  mMailbox->mNextCheckTime = 0;
  mMailbox->mCheckInterval = 900;
  mMailbox->setCheckInterval(90);
  EXPECT_EQ(mMailbox->mNextCheckTime, 0u);
  mMailbox->tick(1);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_RUNNING);
}

TEST_F(MailServer, CountersAndAcknowledge) {
  mMailbox->setMessageCount(7);
  mMailbox->addNewMessages(2);
  mMailbox->addNewMessages(3);
  mMailbox->addMessageHeader("From: a\r\nSubject: b\r\n");
  EXPECT_EQ(mMailbox->mMessageCount, 7);
  EXPECT_EQ(mMailbox->mNewCount, 5);
  mMailbox->acknowledge();
  EXPECT_EQ(mMailbox->mNewCount, 0);
  int32_t length = -1;
  ASSERT_NE(mMailbox->getSummaryLine(0, &length), nullptr);
  EXPECT_EQ(length, 0) << "no summary line is left";
  EXPECT_EQ(mMailbox->getSummaryLine(1, &length), nullptr);
  EXPECT_EQ(mMailbox->mMessages.mCount, 1) << "the fetched headers stay";
}

TEST_F(MailServer, WhenACheckStarts) {
  struct Case {
    const char* name;
    int32_t dueOffset;  // mNextCheckTime - now
    bool suspended;
    uint16_t controllerFlags;
    uint32_t localAddress;
    bool starts;
    int32_t nextOffset;  // mNextCheckTime - now afterwards, when no check starts
    int lookups;         // of the computer's own address: only where the check waits for a network
  };
  const Case cases[] = {
      {"due time equal to now is not due", 0, false, 0, kNetworkAddress, false, 0, 0},
      {"one second past is due", -1, false, 0, kNetworkAddress, true, 0, 0},
      {"suspended mailbox", -1, true, 0, kNetworkAddress, false, -1, 0},
      {"all checking suspended", -1, false, 0x8000, kNetworkAddress, false, -1, 0},
      {"only if connected, no address", -1, false, 0x0200, 0, false, 60, 1},
      {"only if connected, loopback only", -1, false, 0x0200, kLoopbackAddress, false, 60, 1},
      {"only if connected, on a network", -1, false, 0x0200, kNetworkAddress, true, 0, 1},
      {"not connected but not asked to care", -1, false, 0, 0, true, 0, 0},
  };
  static int sLookups;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    sLookups = 0;
    GLBLocalAddressLookup = [](char* buffer, int) {
      ++sLookups;
      buffer[0] = '\0';
      return sLocalAddress;
    };
    mController->mFlags = c.controllerFlags;
    sLocalAddress = c.localAddress;
    mMailbox->mNextCheckTime = sNow + static_cast<uint32_t>(c.dueOffset);
    if (c.suspended) mMailbox->mFlags |= MAILBOX_SUSPENDED;
    int16_t statusBefore = mMailbox->mStatus;
    mMailbox->tick(1);
    EXPECT_EQ(sLookups, c.lookups);
    EXPECT_EQ(mMailbox->mpSession != nullptr, c.starts);
    EXPECT_EQ(mMailbox->mCheckState, c.starts ? CHECK_RUNNING : CHECK_IDLE);
    if (!c.starts) {
      EXPECT_EQ(mMailbox->mNextCheckTime, sNow + static_cast<uint32_t>(c.nextOffset));
      EXPECT_EQ(mMailbox->mStatus, statusBefore);
    } else {
      EXPECT_EQ(mMailbox->mStatus, STATUS_FINDING_SERVER);
    }
    TearDown();
  }
  SetUp();
}

// The record's protocol chooses the session, whatever the port: POP2 on POP3's port and POP3
// on POP2's are checked as their protocol says.
TEST_F(MailServer, TheProtocolChoosesTheSessionWhateverThePort) {
  struct Case {
    const zMailProtocol* protocol;
    int16_t port;
    uint16_t flags;
    const char* firstCommand;
  };
  const Case cases[] = {
      {&POP2_PROTOCOL, 109, MAILBOX_POP3, "HELO bob s3cret\r\n"},
      {&POP2_PROTOCOL, 110, 0, "HELO bob s3cret\r\n"},
      {&POP3_PROTOCOL, 109, 0, "CAPA\r\n"},
      {&POP3_PROTOCOL, 110, 0, "CAPA\r\n"},
      {&POP3_PROTOCOL, 995, MAILBOX_POP3, "CAPA\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocol->mpName) + " on " + std::to_string(c.port));
    mMailbox.reset(new zMailServer);
    zMailServer::replaceText(&mMailbox->mpUserName, "bob");
    zMailServer::replaceText(&mMailbox->mpServerName, "mail.example");
    zMailServer::replaceText(&mMailbox->mpPassword, "s3cret");
    mMailbox->mPort = c.port;
    mMailbox->mFlags = c.flags;
    mMailbox->setProtocol(c.protocol);
    startCheck();
    ASSERT_NE(socket(), nullptr);
    EXPECT_EQ(socket()->mRequestedPort, c.port);
    socket()->resolve(kLoopbackAddress);
    socket()->connect(true);
    socket()->deliver("+OK ready\r\n");
    EXPECT_EQ(socket()->takeSent(), c.firstCommand);
  }
}

TEST_F(MailServer, EndedCheckNotifiesWhileNewMailIsUnacknowledged) {
  mMailbox->mNewCount = 2;
  startCheck();
  socket()->failLookup();
  EXPECT_EQ(mMailbox->mCheckState, CHECK_ENDED);
  EXPECT_EQ(scriptedNetwork().alive, 1) << "the session keeps its socket until the next tick";

  int16_t stateDuringNotify = -1;
  controllerLog().onNotify = [&](zMailServer* mailbox) {
    stateDuringNotify = mailbox->mCheckState;
    // Nested ticks while the message box is open start no second check.
    sNow += 100000;
    mailbox->tick(1);
    mailbox->tick(1);
  };
  mMailbox->tick(1);
  EXPECT_EQ(scriptedNetwork().alive, 0);
  EXPECT_EQ(mMailbox->mpSession, nullptr);
  ASSERT_EQ(controllerLog().notified.size(), 1u);
  EXPECT_EQ(controllerLog().notified[0], mMailbox.get());
  EXPECT_EQ(stateDuringNotify, CHECK_NOTIFYING);
  EXPECT_EQ(scriptedNetwork().created, 1);
  EXPECT_EQ(mMailbox->mCheckState, CHECK_IDLE);

  // Without new mail the end of a check raises nothing.
  mMailbox->acknowledge();
  controllerLog().onNotify = nullptr;
  startCheck();
  socket()->failLookup();
  mMailbox->tick(1);
  EXPECT_EQ(controllerLog().notified.size(), 1u);
}

TEST_F(MailServer, DestroyingARecordEndsItsCheck) {
  startCheck();
  socket()->resolve(kLoopbackAddress);
  EXPECT_EQ(scriptedNetwork().alive, 1);
  mMailbox.reset();
  EXPECT_EQ(scriptedNetwork().alive, 0);
}

TEST(MailboxLineFields, FieldsAreCutAtCommasAndLineEnds) {
  const char* line = "Su,mailhost,110,,0,00900\r\nnext";
  char field[WORK_AREA_SIZE];
  copyField(line, 1, field);
  EXPECT_STREQ(field, "mailhost");
  copyField(line, 3, field);
  EXPECT_STREQ(field, "");
  copyField(line, 5, field);
  EXPECT_STREQ(field, "00900");
  EXPECT_EQ(fieldAsLong(line, 5), 900);
  EXPECT_EQ(fieldAsLong(line, 2), 110);
  EXPECT_EQ(fieldAsLong(line, 3), 0);

  EXPECT_STREQ(fieldStart("a,b", 0), "a,b");
  EXPECT_STREQ(fieldStart("a,b", 1), "b");
  EXPECT_STREQ(fieldStart("a,b", 2), "");
  EXPECT_EQ(fieldStart("a,b", 9), nullptr);
  copyField("a,b", 9, field);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(fieldAsLong("a,b", 9), 0);

  // A field longer than the work area is cut there, never written past it.
  std::string longLine = "x," + std::string(5000, 'y') + ",z";
  char small[16];
  small[15] = '#';
  copyField(longLine.c_str(), 1, small, 15);
  EXPECT_EQ(std::string(small), std::string(14, 'y'));
  EXPECT_EQ(small[15], '#');
  // Numbers are taken modulo 2^32, whatever the width of long.
  EXPECT_EQ(fieldAsLong("x,4294967291", 1), -5);
  EXPECT_EQ(fieldAsLong("x,4294967296", 1), 0);
  std::string longNumber = std::string(400, '1');
  fieldAsLong(longNumber.c_str(), 0);  // cut to its work area, never read or written past it
  // A number reads as its value however many zeros pad it.
  EXPECT_EQ(fieldAsLong(("x," + std::string(300, '0') + "900,7").c_str(), 1), 900);
}

// The forms of a certificate fingerprint a user pastes: the digits alone, with colons or
// blanks, and the line openssl x509 -fingerprint -sha256 prints (in either case of its name).
TEST(CertificatePin, FormsAUserPastes) {
  const std::string kDigits = "0492aabbccddeeff00112233445566778899aabbccddeeff0011223344556677";
  std::string colons;
  for (size_t i = 0; i < kDigits.size(); i += 2) colons += (i ? ":" : "") + kDigits.substr(i, 2);
  struct Case {
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {kDigits, true},
      {colons, true},
      {"sha256 Fingerprint=" + colons, true},
      {"SHA256 Fingerprint=" + colons, true},
      {"  sha256 Fingerprint=" + colons + " ", true},
      {"", true},
      {"sha256 Fingerprint=", false},
      {"sha1 Fingerprint=" + colons, false},
      {"Fingerprint=" + colons, false},
      {"sha256 Fingerprint=" + colons + ":00", false},
      {"x" + kDigits, false},
  };
  for (const Case& c : cases) {
    char pin[PIN_TEXT_SIZE] = "untouched";
    EXPECT_EQ(parsePin(c.text.c_str(), pin), c.taken) << c.text;
    EXPECT_STREQ(pin, !c.taken ? "untouched" : c.text.empty() ? "" : kDigits.c_str()) << c.text;
  }
}

// The account as shown and as named on the command line: a user name may hold "@", so a
// name divides at its last one.
TEST(AccountName, ShownWholeAndDividedAtTheLastAt) {
  zMailServer mailbox;
  zMailServer::replaceText(&mailbox.mpUserName, "anna@example.org");
  zMailServer::replaceText(&mailbox.mpServerName, "mail.example.org");
  char shown[WORK_AREA_SIZE];
  accountName(&mailbox, shown, sizeof shown);
  EXPECT_STREQ(shown, "anna@example.org@mail.example.org");
  struct Case {
    const char* name;
    bool names;
  };
  const Case cases[] = {
      {"anna@example.org@mail.example.org", true}, {"anna@example.org", false},
      {"anna@example.org@mail", false},           {"anna@example.org@mail.example.org.", false},
      {"anna@mail.example.org", false},           {"@mail.example.org", false},
      {"anna@example.orgx@mail.example.org", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(namesAccount(&mailbox, c.name), c.names) << c.name;

  // A hand-written file may give a server an "@": the last one still divides the name.
  zMailServer other;
  zMailServer::replaceText(&other.mpUserName, "anna");
  zMailServer::replaceText(&other.mpServerName, "example.org@mail.example.org");
  EXPECT_FALSE(namesAccount(&other, "anna@example.org@mail.example.org"));
}
