// Debian's Dovecot as the tests' IMAP server, spoken to over a plain blocking socket and read
// by the program's IMAP reader: login, EXAMINE and FETCH, a delivery seen during IDLE,
// another folder, a new UIDVALIDITY, STARTTLS and implicit TLS on their ports, and LOGIN's
// arguments in each form they take.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/imap_reader.h"
#include "core/imap_strings.h"
#include "tests/support/dovecot.h"
#include "tests/support/imap_transcript.h"
#include "tests/support/test_host.h"

namespace {

using Lines = std::vector<std::string>;

// One IMAP connection: commands out, responses in through the reader.
class zImapPeer {
 public:
  explicit zImapPeer(uint16_t port) : mConnection(testhost::connectLoopback(port)) {}
  ~zImapPeer() {
    if (mConnection != testhost::kNoHandle) testhost::closeConnection(mConnection);
  }
  zImapPeer(const zImapPeer&) = delete;
  zImapPeer& operator=(const zImapPeer&) = delete;

  bool connected() const { return mConnection != testhost::kNoHandle; }
  bool send(const std::string& text) {
    return testhost::sendAll(mConnection, text.data(), text.size());
  }
  // The next response, described; "" when none ended within timeoutMs.
  std::string next(int timeoutMs = 10000) {
    if (mReader.ready()) mReader.next();
    for (;;) {
      uint32_t taken = mReader.feed(mPending.data(), static_cast<uint32_t>(mPending.size()));
      mPending.erase(0, taken);
      if (mReader.ready()) return describeImapResponse(mReader.response());
      char buffer[4096];
      int n = testhost::receiveSome(mConnection, buffer, sizeof buffer, timeoutMs);
      if (n <= 0) return "";
      mPending.append(buffer, static_cast<size_t>(n));
    }
  }
  // The responses up to and including the one tagged tag.
  Lines untilTagged(const std::string& tag) {
    Lines lines;
    for (;;) {
      std::string line = next();
      if (line.empty()) {
        lines.push_back("(nothing more)");
        return lines;
      }
      lines.push_back(line);
      if (mReader.response().isTag(tag.c_str())) return lines;
    }
  }
  // Bytes as they come, for what is not IMAP (a TLS record).
  std::string receive(int timeoutMs = 10000) {
    char buffer[256];
    int n = testhost::receiveSome(mConnection, buffer, sizeof buffer, timeoutMs);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  testhost::Handle mConnection;
  zImapReader mReader;
  std::string mPending;
};

// LOGIN with its arguments written as the session writes them: where a synchronising
// literal stands, the rest of the command waits for the server's "+". The responses seen,
// the continuations among them.
Lines loginAs(zImapPeer& peer, const std::string& user, const std::string& password,
              zImapLiteralSupport support) {
  Lines seen;
  std::string pending = "a1 LOGIN";
  for (const std::string& part : {user, password}) {
    char out[512];
    zImapStringWritten written = imapWriteString(out, sizeof out, part.data(),
                                                 static_cast<uint32_t>(part.size()), support);
    if (written.length < 0) return {"(refused)"};
    pending += ' ';
    if (written.continueAt >= 0) {
      EXPECT_TRUE(peer.send(pending + std::string(out, static_cast<size_t>(written.continueAt))));
      seen.push_back(peer.next());
      pending = std::string(out + written.continueAt,
                            static_cast<size_t>(written.length - written.continueAt));
    } else {
      pending += std::string(out, static_cast<size_t>(written.length));
    }
  }
  EXPECT_TRUE(peer.send(pending + "\r\n"));
  Lines tagged = peer.untilTagged("a1");
  seen.insert(seen.end(), tagged.begin(), tagged.end());
  return seen;
}

// A server of messages messages with IMAP beside POP3 (and TLS with certificate).
zDovecotSetup imapSetup(int messages, const std::string& certificate = "") {
  zDovecotSetup setup;
  setup.messages = messages;
  setup.imap = true;
  setup.certificate = certificate;
  return setup;
}

bool contains(const Lines& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

// The number in "[NAME #n]" of the first line that has it; 0 when none does.
uint32_t codeNumber(const Lines& lines, const std::string& name) {
  const std::string key = "[" + name + " #";
  for (const std::string& line : lines) {
    size_t at = line.find(key);
    if (at != std::string::npos) return static_cast<uint32_t>(std::strtoul(line.c_str() + at + key.size(), nullptr, 10));
  }
  return 0;
}

Lines login(zImapPeer& peer, const zDovecot& server) {
  std::string greeting = peer.next();
  EXPECT_EQ(greeting.rfind("U OK [CAPABILITY IMAP4rev1 ", 0), 0u) << greeting;
  EXPECT_NE(greeting.find(" IDLE "), std::string::npos) << greeting;
  return loginAs(peer, server.mUser, server.mPassword, zImapLiteralSupport::Plus);
}

// A TLS 1.2 ClientHello offering ECDHE-RSA-AES128-GCM-SHA256 on P-256: enough for a server
// to answer with its ServerHello, which shows that TLS is spoken there.
std::string clientHello() {
  const unsigned char head[] = {0x16, 0x03, 0x01, 0x00, 0x49, 0x01, 0x00, 0x00, 0x45, 0x03, 0x03};
  const unsigned char tail[] = {0x00, 0x00, 0x04, 0xc0, 0x2f, 0x00, 0xff, 0x01, 0x00, 0x00, 0x18,
                                0x00, 0x0a, 0x00, 0x04, 0x00, 0x02, 0x00, 0x17, 0x00, 0x0b, 0x00,
                                0x02, 0x01, 0x00, 0x00, 0x0d, 0x00, 0x06, 0x00, 0x04, 0x04, 0x01,
                                0x08, 0x04};
  return std::string(reinterpret_cast<const char*>(head), sizeof head) + std::string(32, '\x5a') +
         std::string(reinterpret_cast<const char*>(tail), sizeof tail);
}

bool isServerHello(const std::string& bytes) {
  return bytes.size() >= 6 && bytes[0] == 0x16 && bytes[1] == 0x03 && bytes[5] == 0x02;
}

}  // namespace

TEST(DovecotImap, LogsInExaminesAndFetchesOverAPlainSocket) {
  zDovecot server(imapSetup(3));
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zImapPeer peer(server.mImapPort);
  ASSERT_TRUE(peer.connected());
  Lines logged = login(peer, server);
  ASSERT_EQ(logged.back().rfind("T a1 OK [CAPABILITY IMAP4rev1 ", 0), 0u) << logged.back();

  // Pipelined, as the session sends them.
  ASSERT_TRUE(peer.send("a2 EXAMINE INBOX\r\na3 UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])\r\n"
                        "a4 LOGOUT\r\n"));
  Lines examined = peer.untilTagged("a2");
  EXPECT_TRUE(contains(examined, "U - #3 EXISTS"));
  EXPECT_TRUE(contains(examined, "U OK [UIDNEXT #4] \"Predicted next UID\""));
  EXPECT_NE(codeNumber(examined, "UIDVALIDITY"), 0u);
  EXPECT_EQ(examined.back().rfind("T a2 OK [READ-ONLY] ", 0), 0u) << examined.back();

  Lines fetched = peer.untilTagged("a3");
  ASSERT_EQ(fetched.size(), 4u);
  for (int i = 1; i <= 3; ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(fetched[i - 1], "U - #" + n + " FETCH {(UID #" + n +
                                  " FLAGS (\\x5CRecent) BODY[HEADER.FIELDS (SUBJECT)] \"Subject: Message " +
                                  n + "\\x0D\\x0A\\x0D\\x0A\")}");
  }
  Lines out = peer.untilTagged("a4");
  EXPECT_EQ(out.front(), "U BYE \"Logging out\"");
}

TEST(DovecotImap, LoginCarriesAHostilePasswordInEachForm) {
  struct Case {
    const char* name;
    std::string password;
    zImapLiteralSupport support;
    const char* firstSeen;  // how the server's first response begins
  };
  const std::string eightBit = "p\xC3\xA4\"ss\\w\xC3\xB6rd {3}";
  const Case cases[] = {
      {"quoted, with \" and \\ escaped", "pa\"ss\\word (x) {3}", zImapLiteralSupport::Plus,
       "T a1 OK "},
      {"8-bit as a synchronising literal", eightBit, zImapLiteralSupport::SyncOnly, "C - "},
      {"8-bit as a LITERAL+ literal", eightBit, zImapLiteralSupport::Plus, "T a1 OK "},
      {"8-bit as a LITERAL- literal", eightBit, zImapLiteralSupport::Minus, "T a1 OK "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zDovecotSetup setup = imapSetup(0);
    setup.password = c.password;
    zDovecot server(setup);
    ASSERT_TRUE(server.mRunning) << server.mFailure;
    {
      zImapPeer peer(server.mImapPort);
      peer.next();
      Lines seen = loginAs(peer, server.mUser, c.password, c.support);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.front().rfind(c.firstSeen, 0), 0u) << seen.front();
      EXPECT_EQ(seen.back().rfind("T a1 OK ", 0), 0u) << seen.back();
    }
    // The same bytes but the last refused: the server compared the whole password.
    zImapPeer peer(server.mImapPort);
    peer.next();
    Lines refused = loginAs(peer, server.mUser, c.password.substr(0, c.password.size() - 1), c.support);
    EXPECT_EQ(refused.back().rfind("T a1 NO [AUTHENTICATIONFAILED] ", 0), 0u) << refused.back();
  }
}

TEST(DovecotImap, AMessageDeliveredDuringIdleIsAnnounced) {
  zDovecot server(imapSetup(2));
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  zImapPeer peer(server.mImapPort);
  ASSERT_TRUE(peer.connected());
  login(peer, server);
  ASSERT_TRUE(peer.send("a2 EXAMINE INBOX\r\na3 IDLE\r\n"));
  EXPECT_TRUE(contains(peer.untilTagged("a2"), "U - #2 EXISTS"));
  EXPECT_EQ(peer.next(), "C - \"idling\"");

  ASSERT_TRUE(server.deliver(1)) << server.mFailure;
  // Dovecot tells within about half a second; the limit here only ends a test that waits in vain.
  EXPECT_EQ(peer.next(5000), "U - #3 EXISTS");
  ASSERT_TRUE(peer.send("DONE\r\n"));
  Lines done = peer.untilTagged("a3");
  EXPECT_EQ(done.back().rfind("T a3 OK ", 0), 0u) << done.back();
}

TEST(DovecotImap, ServesAnotherFolderAndANewUidValidity) {
  zDovecot server(imapSetup(1));
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  ASSERT_TRUE(server.createFolder("Archive")) << server.mFailure;
  ASSERT_TRUE(server.deliver(2, "Archive")) << server.mFailure;

  uint32_t before = 0;
  {
    zImapPeer peer(server.mImapPort);
    login(peer, server);
    ASSERT_TRUE(peer.send("a2 EXAMINE Archive\r\na3 UID FETCH 1:* (UID)\r\na4 EXAMINE INBOX\r\n"));
    EXPECT_TRUE(contains(peer.untilTagged("a2"), "U - #2 EXISTS"));
    Lines fetched = peer.untilTagged("a3");
    ASSERT_EQ(fetched.size(), 3u);
    EXPECT_EQ(fetched[0], "U - #1 FETCH {(UID #1)}");
    EXPECT_EQ(fetched[1], "U - #2 FETCH {(UID #2)}");
    EXPECT_EQ(fetched[2].rfind("T a3 OK ", 0), 0u) << fetched[2];
    Lines inbox = peer.untilTagged("a4");
    EXPECT_TRUE(contains(inbox, "U - #1 EXISTS"));
    before = codeNumber(inbox, "UIDVALIDITY");
    EXPECT_NE(before, 0u);
  }

  ASSERT_TRUE(server.renewUidValidity()) << server.mFailure;
  zImapPeer peer(server.mImapPort);
  login(peer, server);
  ASSERT_TRUE(peer.send("a2 EXAMINE INBOX\r\n"));
  Lines inbox = peer.untilTagged("a2");
  EXPECT_TRUE(contains(inbox, "U - #1 EXISTS"));
  uint32_t after = codeNumber(inbox, "UIDVALIDITY");
  EXPECT_NE(after, 0u);
  EXPECT_NE(after, before);
}

TEST(DovecotImap, StartTlsAndImplicitTlsAnswerAClientHello) {
  zDovecot server(imapSetup(1, "good"));
  ASSERT_TRUE(server.mRunning) << server.mFailure;
  ASSERT_NE(server.mImapsPort, 0);
  {
    zImapPeer peer(server.mImapPort);
    std::string greeting = peer.next();
    EXPECT_NE(greeting.find(" STARTTLS "), std::string::npos) << greeting;
    ASSERT_TRUE(peer.send("a1 STARTTLS\r\n"));
    Lines started = peer.untilTagged("a1");
    ASSERT_EQ(started.back().rfind("T a1 OK ", 0), 0u) << started.back();
    ASSERT_TRUE(peer.send(clientHello()));
    EXPECT_TRUE(isServerHello(peer.receive()));
  }
  zImapPeer peer(server.mImapsPort);
  ASSERT_TRUE(peer.send(clientHello()));
  EXPECT_TRUE(isServerHello(peer.receive()));
}
