// The start of the program's TLS against scripted servers, on both builds' engines: the
// ClientHello as the server receives it, and a server that speaks no TLS at all.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/socket_factory.h"
#include "tests/support/check_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/scripted_server.h"

namespace {

size_t number(const std::string& bytes, size_t at, size_t width) {
  size_t value = 0;
  for (size_t i = 0; i < width && at + i < bytes.size(); ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// True once bytes hold the whole of the first TLS record.
bool holdsFirstRecord(const std::string& bytes) {
  return bytes.size() >= 5 && bytes.size() >= 5 + number(bytes, 3, 2);
}

// What the server has received once it holds the client's first record, or after 10 s.
std::string firstRecordReceived(zScriptedServer& server) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string bytes = server.received();
  for (; !holdsFirstRecord(bytes) && std::chrono::steady_clock::now() < deadline; bytes = server.received())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return bytes;
}

// The host_name of the server_name extension in the ClientHello that starts record, "" when
// there is none; "(not a ClientHello)" when the record is no handshake of that kind.
std::string serverNameIndication(const std::string& record) {
  if (record.size() < 9 || record[0] != 22 || record[5] != 1) return "(not a ClientHello)";
  size_t at = 9 + 2 + 32;                  // header, handshake header, version, random
  at += 1 + number(record, at, 1);         // session id
  at += 2 + number(record, at, 2);         // cipher suites
  at += 1 + number(record, at, 1);         // compression methods
  size_t end = at + 2 + number(record, at, 2);
  for (at += 2; at + 4 <= end && at + 4 <= record.size();) {
    size_t type = number(record, at, 2);
    size_t length = number(record, at + 2, 2);
    // server_name: a list length, then entries of a type byte, a length and the name.
    if (type == 0) return record.substr(at + 4 + 2 + 1 + 2, number(record, at + 4 + 2 + 1, 2));
    at += 4 + length;
  }
  return "";
}

class TlsHandshake : public zCheckFixture {
 protected:
  void SetUp() override {
    zCheckFixture::SetUp();
    GLBSocketFactory = createExecSocket;
    mMailbox->mSecurity = SECURITY_TLS;
  }

  // One check against server to its end.
  void runCheck(const zScriptedServer& server) {
    mMailbox->mPort = static_cast<int16_t>(server.mPort);
    sNow += 1000;
    mMailbox->setSuspended(0);
    startCheck();
    ASSERT_TRUE(pumpUntil([&] { return mMailbox->mCheckState == CHECK_ENDED; }, 20000));
    mMailbox->tick(1);
  }
};

}  // namespace

// RFC 6066: a server name goes out as the SNI, an address does not.
TEST_F(TlsHandshake, NamesTheServerButNoAddress) {
  struct Case {
    const char* server;
    const char* sni;
  } cases[] = {
      {"localhost", "localhost"},
      {"127.0.0.1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    zMailServer::replaceText(&mMailbox->mpServerName, c.server);
    mMailbox->mServerAddress = 0;
    std::string hello;
    zScriptedServer server([&](zServerSide& side) {
      // The whole first record, then the close: the handshake can go no further.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!holdsFirstRecord(hello) && std::chrono::steady_clock::now() < deadline && !side.stopping())
        hello += side.readLine(50);
      side.close();
    });
    runCheck(server);
    EXPECT_STREQ(mMailbox->getStatusText(), "TLS handshake failed");
    EXPECT_EQ(serverNameIndication(firstRecordReceived(server)), c.sni);
  }
}

// A plain POP3 server on the TLS port greets and waits for a command. Its greeting is no
// TLS record, though "+OK D" reads as the header of one of 8,260 bytes: the handshake
// fails at once, without waiting for the time limit, and nothing but it was sent.
TEST_F(TlsHandshake, PlainServerOnTheTlsPortFailsAtOnce) {
  for (const char* greeting : {"+OK Dovecot ready.\r\n", "+OK POP3 server ready\r\n", "-ERR busy\r\n"}) {
    SCOPED_TRACE(greeting);
    zMailServer::replaceText(&mMailbox->mpServerName, "127.0.0.1");
    zScriptedServer server([&](zServerSide& side) {
      side.send(greeting);
      side.drain();
    });
    runCheck(server);
    EXPECT_STREQ(mMailbox->getStatusText(), "TLS handshake failed");
    EXPECT_FALSE(mMailbox->mFlags & MAILBOX_SUSPENDED);
    EXPECT_EQ(serverNameIndication(firstRecordReceived(server)), "") << "the server got a ClientHello";
  }
}
